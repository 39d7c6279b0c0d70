#include "sentence_reveal_controller.h"

#include "chat_text_rendering_service.h"
#include "platform/clock.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

namespace tovana {

Q_LOGGING_CATEGORY(lcSentenceReveal, "tovana.voice.reveal")

SentenceRevealController::SentenceRevealController(std::function<void()> onChanged, QObject *parent)
    : QObject(parent)
    , _onChanged(std::move(onChanged))
{
}

SentenceRevealController::~SentenceRevealController()
{
    dispose();
}

void SentenceRevealController::cancel(ClockTimer *&timer)
{
    if (!timer)
        return;
    timer->stop();
    // May be the timer whose timeout is running right now.
    timer->deleteLater();
    timer = nullptr;
}

void SentenceRevealController::notifyChanged()
{
    if (_onChanged)
        _onChanged();
    Q_EMIT changed();
}

void SentenceRevealController::startReveal(int messageIndex, const QString &text, bool narrationOn)
{
    if (text.trimmed().isEmpty())
        return;
    const QStringList sentences = ChatTextRenderingService::instance().parseSentences(text);
    if (sentences.isEmpty())
        return;

    // An earlier answer that was still part-shown loses its timers now; show
    // the rest of it rather than leave it cut off.
    if (_activeMessageIndex && *_activeMessageIndex != messageIndex) {
        const int previous = *_activeMessageIndex;
        const auto it = _sentences.constFind(previous);
        if (it != _sentences.cend() && _visibleCounts.value(previous) < it->size())
            _visibleCounts[previous] = int(it->size());
    }

    _sentences[messageIndex] = sentences;
    _fullTexts[messageIndex] = text;
    _visibleCounts[messageIndex] = 1;
    _activeMessageIndex = messageIndex;
    _alignmentsReceived = false;
    _sentenceStartTimesMs.reset();

    cancel(_revealTimer);
    cancel(_capTimer);

    _capTimer = Clock::instance().createTimer(this);
    _capTimer->setSingleShot(true);
    connect(_capTimer, &ClockTimer::timeout, this, [this, messageIndex] { revealAll(messageIndex); });
    _capTimer->start(CapMs);

    if (narrationOn) {
        _revealTimer = Clock::instance().createTimer(this);
        _revealTimer->setSingleShot(true);
        connect(_revealTimer, &ClockTimer::timeout, this, [this, messageIndex] {
            if (_alignmentsReceived || _activeMessageIndex != messageIndex)
                return;
            qCDebug(lcSentenceReveal).noquote() << u"⏱️ SentenceReveal: No alignments after 3s, starting fallback timer"_s;
            startFallback(messageIndex);
        });
        _revealTimer->start(NarrationWaitMs);
    } else {
        startFallback(messageIndex);
    }

    notifyChanged();
}

void SentenceRevealController::startFallback(int messageIndex)
{
    cancel(_revealTimer);
    if (_sentences.value(messageIndex).isEmpty())
        return;

    auto *timer = Clock::instance().createTimer(this);
    timer->setSingleShot(false);
    _revealTimer = timer;
    connect(timer, &ClockTimer::timeout, this, [this, timer, messageIndex] {
        const qsizetype total = _sentences.value(messageIndex).size();
        if (_visibleCounts.value(messageIndex) < total) {
            ++_visibleCounts[messageIndex];
            notifyChanged();
            return;
        }
        if (_revealTimer == timer)
            cancel(_revealTimer);
        else
            timer->stop();
        cancel(_capTimer);
    });
    timer->start(FallbackIntervalMs);
}

void SentenceRevealController::setAlignments(const QList<CharAlignment> &alignments, const QString &fallbackText)
{
    if (!_activeMessageIndex || alignments.isEmpty())
        return;
    const int active = *_activeMessageIndex;
    const QStringList sentences = _sentences.value(active);
    if (sentences.size() <= 1)
        return;

    _alignmentsReceived = true;
    cancel(_revealTimer);

    const auto stored = _fullTexts.constFind(active);
    const QString text = stored != _fullTexts.cend() ? *stored : fallbackText;

    // Alignment k times character k of the answer, so a sentence's start in
    // the text is its start in the audio. Normalisation may have changed a
    // sentence's characters; such a sentence is placed by its length.
    QList<qsizetype> starts{0};
    qsizetype cursor = 0;
    for (qsizetype k = 0; k + 1 < sentences.size(); ++k) {
        const QString &sentence = sentences[k];
        const qsizetype found = text.indexOf(sentence, cursor);
        cursor = found >= 0 ? found + sentence.size() : cursor + sentence.size() + 1;
        while (cursor < text.size() && text[cursor] == u' ')
            ++cursor;
        starts.append(cursor);
    }

    QList<int> times;
    times.reserve(starts.size());
    for (const qsizetype pos : std::as_const(starts))
        times.append(pos < alignments.size() ? alignments[pos].startTimeMs : alignments.last().endTimeMs());
    _sentenceStartTimesMs = times;

    QStringList shown;
    for (const int t : std::as_const(times))
        shown.append(QString::number(t));
    qCDebug(lcSentenceReveal).noquote() << u"📐 SentenceReveal: Computed %1 time boundaries: [%2]"_s.arg(times.size()).arg(
        shown.join(u", "_s));
}

void SentenceRevealController::updatePlaybackPosition(std::chrono::microseconds position)
{
    if (!_activeMessageIndex || !_sentenceStartTimesMs)
        return;
    const int active = *_activeMessageIndex;
    const auto it = _sentences.constFind(active);
    if (it == _sentences.cend())
        return;

    const qint64 positionMs = std::chrono::duration_cast<std::chrono::milliseconds>(position).count();
    const QList<int> &times = *_sentenceStartTimesMs;
    int target = 1;
    for (qsizetype k = 1; k < times.size() && k < it->size(); ++k) {
        if (positionMs >= times[k])
            target = int(k + 1);
    }
    if (_visibleCounts.value(active) < target) {
        _visibleCounts[active] = target;
        notifyChanged();
    }
}

void SentenceRevealController::revealAll(int messageIndex)
{
    const auto it = _sentences.constFind(messageIndex);
    if (it == _sentences.cend())
        return;
    _visibleCounts[messageIndex] = int(it->size());
    cancel(_revealTimer);
    if (_activeMessageIndex == messageIndex)
        cancel(_capTimer);
    notifyChanged();
}

bool SentenceRevealController::isRevealActive(int messageIndex) const
{
    return _sentences.contains(messageIndex) && _visibleCounts.value(messageIndex) >= 1;
}

std::optional<QStringList> SentenceRevealController::getSentences(int messageIndex) const
{
    const auto it = _sentences.constFind(messageIndex);
    if (it == _sentences.cend())
        return std::nullopt;
    return *it;
}

int SentenceRevealController::getVisibleSentenceCount(int messageIndex) const
{
    return _visibleCounts.value(messageIndex, 0);
}

void SentenceRevealController::dispose()
{
    cancel(_revealTimer);
    cancel(_capTimer);
}

} // namespace tovana
