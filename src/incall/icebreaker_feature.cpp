/*
 * Keeps a deck of question cards in step with the other side of a call. Local actions change the
 * index or visibility and pass the result to _send(), while handleMessage() applies a received
 * state to the same fields without sending. _isSyncing links the two paths: it is raised before a
 * received page is applied, so the page change this causes in the pager is not sent back as a
 * local one.
 */
#include "icebreaker_feature.h"

#include "chime_in_call_messenger.h"
#include "platform/clock.h"
#include "platform/detach.h"

#include <QHash>
#include <QJsonValue>
#include <QLoggingCategory>

#include <QPointer>
#include <QVariantMap>
#include <cmath>

Q_LOGGING_CATEGORY(lcIcebreakerDeck, "tovana.incall.icebreaker.deck")

using namespace Qt::StringLiterals;

namespace tovana {

IcebreakerFeature::IcebreakerFeature(Clock &clock, IcebreakerService *service, QObject *parent)
    : QObject(parent)
    , _clock(clock)
    , _service(service)
    , _callStartedAtMs(clock.nowMs())
{
}

void IcebreakerFeature::setQuestions(const QList<IcebreakerQuestion> &questions)
{
    // An empty answer keeps the deck already in place.
    if (questions.isEmpty())
        return;
    _questions = questions;
    Q_EMIT questionsChanged();
}

QVariantList IcebreakerFeature::questionCards() const
{
    QVariantList list;
    for (const auto &q : _questions)
        list.append(QVariantMap{
            {u"category"_s, q.category}, {u"question"_s, q.question}, {u"colour"_s, categoryColour(q.category)}});
    return list;
}

int IcebreakerFeature::dotStart() const
{
    // With 12 cards, page 6 starts the dots at 4, and page 11 starts them at 7 so that the last
    // five stay filled. With five cards or fewer the start is 0.
    return qBound(0, _currentIndex - 2, qMax(0, count() - 5));
}

QColor IcebreakerFeature::categoryColour(const QString &category)
{
    static const QHash<QString, QRgb> colours = {
        {u"Perception"_s, 0xFF9C27B0}, {u"Connection"_s, 0xFFE91E63},    {u"Dreams"_s, 0xFF2196F3},
        {u"Reflection"_s, 0xFF4CAF50}, {u"Fun"_s, 0xFFFF9800},           {u"Deep"_s, 0xFF673AB7},
        {u"Curiosity"_s, 0xFF00BCD4},  {u"Vulnerability"_s, 0xFFB8205B},
    };
    // A category missing from the table, such as "Growth", gets the same colour as
    // "Vulnerability".
    return QColor::fromRgba(colours.value(category, 0xFFB8205B));
}

void IcebreakerFeature::loadQuestions()
{
    if (_service)
        detach(_load(), lcIcebreakerDeck());
}

QCoro::Task<> IcebreakerFeature::_load()
{
    // The feature may be destroyed during the wait, so it is tested before any member is used
    // again.
    QPointer<IcebreakerFeature> self(this);
    const auto questions = co_await _service->getQuestions();
    if (self)
        setQuestions(questions);
}

bool IcebreakerFeature::toggleCards()
{
    if (_questions.isEmpty())
        return false;
    const bool opening = !_isVisible;
    // Opening starts at the first card; closing keeps the index and sends it along.
    if (opening)
        _setIndex(0);
    _setVisible(opening);
    _send(_isVisible, _currentIndex);
    return true;
}

int IcebreakerFeature::shuffle()
{
    if (_questions.isEmpty())
        return -1;
    // The clock picks the card: 1003 ms with 50 cards gives 3. It can be the card already shown,
    // which is still sent.
    _setIndex(int(_clock.nowMs() % _questions.size()));
    _send(true, _currentIndex);
    return _currentIndex;
}

void IcebreakerFeature::onPageChanged(int index)
{
    _setIndex(index);
    if (!_isSyncing)
        _send(true, index);
}

void IcebreakerFeature::close()
{
    _setVisible(false);
    if (!_dragOffset.isNull()) {
        _dragOffset = {};
        Q_EMIT dragOffsetChanged();
    }
    _send(false, _currentIndex);
}

void IcebreakerFeature::onDragUpdate(qreal dx, qreal dy)
{
    // The panel's place is this person's own: nothing is sent.
    _dragOffset = {qBound(-100.0, _dragOffset.x() + dx, 100.0), qBound(-80.0, _dragOffset.y() + dy, 300.0)};
    Q_EMIT dragOffsetChanged();
}

void IcebreakerFeature::resetSyncFlag()
{
    _clock.singleShot(kSyncResetMs, this, [this] { _isSyncing = false; });
}

std::optional<int> IcebreakerFeature::handleMessage(const QJsonObject &data)
{
    const QJsonValue visible = data.value(u"isVisible"_s);
    const QJsonValue index = data.value(u"questionIndex"_s);
    // JSON numbers arrive as doubles: 2.0 is accepted, 2.5 is dropped.
    if (!visible.isBool() || !index.isDouble() || index.toDouble() != std::floor(index.toDouble()))
        return std::nullopt;
    if (_questions.isEmpty())
        return std::nullopt;
    // A new call must not open on a deck state left over from the last one.
    if (visible.toBool() && _clock.nowMs() - _callStartedAtMs < kStaleOpenGuardMs)
        return std::nullopt;
    // The partner's deck may be longer: index 40 becomes 9 in a deck of ten. Clamping before the
    // cast keeps a huge number from overflowing the int.
    const int clamped = int(qBound(0.0, index.toDouble(), double(_questions.size() - 1)));
    _isSyncing = true;
    _setIndex(clamped);
    _setVisible(visible.toBool());
    if (_isVisible) {
        Q_EMIT syncToPage(clamped);
        return clamped;
    }
    // A closed deck emits no syncToPage, so the flag has to be lowered from here.
    resetSyncFlag();
    return std::nullopt;
}

void IcebreakerFeature::handleDataMessage(const QString &type, const QJsonObject &data, const QString &)
{
    if (type == u"icebreaker"_s)
        handleMessage(data);
}

void IcebreakerFeature::_send(bool isVisible, int index)
{
    if (_messenger)
        detach(_messenger->sendIcebreakerState(isVisible, index), lcIcebreakerDeck());
}

void IcebreakerFeature::_setVisible(bool visible)
{
    if (_isVisible == visible)
        return;
    _isVisible = visible;
    Q_EMIT isVisibleChanged();
}

void IcebreakerFeature::_setIndex(int index)
{
    if (_currentIndex == index)
        return;
    _currentIndex = index;
    Q_EMIT currentIndexChanged();
}

} // namespace tovana
