/*
 * Keeps three tables keyed by message id (sentences, visible count, whether progressive reveal was
 * used) plus one repeating timer per message being revealed. Sentences are registered first; the
 * count then rises by timer ticks or by revealAllSentences(). Each rise is stored before anyone is
 * told, then goes to the visibility listeners and afterwards to the general ones, so a callback
 * that reads the count sees the new value. Callback errors are logged and do not stop the reveal.
 */
#include "progressive_text_reveal_manager.h"

#include "platform/service_parts.h"

#include "chat_text_rendering_service.h"
#include "platform/clock.h"
#include "platform/haptics.h"

#include <QLoggingCategory>

#include <exception>

using namespace Qt::StringLiterals;

namespace tovana {

Q_LOGGING_CATEGORY(lcProgressiveReveal, "tovana.voice.progressive")

namespace {

// Rethrows to recover the exception's type, so the catch-all handlers can still log a message. The
// pointer must not be null, which holds when it comes from std::current_exception() inside a
// handler.
QString describe(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return u"unknown error"_s;
    }
}

} // namespace

ProgressiveTextRevealManager::ProgressiveTextRevealManager(QObject *parent)
    : QObject(parent)
    , _haptic([] { Haptics::light(); })
{
}

ProgressiveTextRevealManager::~ProgressiveTextRevealManager() = default;

ProgressiveTextRevealManager &ProgressiveTextRevealManager::instance()
{
    // Made after the root's clock, so it goes before it with its timers.
    return ServiceParts::current().get<ProgressiveTextRevealManager>(
        [] { return std::make_unique<ProgressiveTextRevealManager>(); });
}

void ProgressiveTextRevealManager::resetInstance()
{
    ServiceParts::current().set<ProgressiveTextRevealManager>(nullptr);
}

// Starts the message over with one sentence showing, or none for an empty list, even if more were
// visible. Visibility listeners hear only of a rise: going from 4 back to 1 reaches the general
// listeners alone. A running reveal timer is left as it is.
void ProgressiveTextRevealManager::initializeSentences(quint64 messageId, const QStringList &sentences)
{
    const int previous = _visibleCounts.value(messageId, 0);
    _sentences[messageId] = sentences;
    _usedProgressiveReveal[messageId] = true;
    const int visible = sentences.isEmpty() ? 0 : 1;
    _visibleCounts[messageId] = visible;
    if (visible > previous)
        notifyVisibilityListeners(messageId, visible, previous);
    notifyListeners();
}

// Takes a longer list for an answer that is still growing and keeps what already shows: 3 visible
// of 4 becomes 3 visible of 6. A list of equal or smaller size is ignored, even if its wording
// differs, and an unknown message is registered afresh.
void ProgressiveTextRevealManager::updateSentencesIfExpanded(quint64 messageId, const QStringList &sentences)
{
    const auto it = _sentences.constFind(messageId);
    if (it == _sentences.cend()) {
        initializeSentences(messageId, sentences);
        return;
    }
    if (sentences.size() <= it->size())
        return;

    _sentences[messageId] = sentences;
    _usedProgressiveReveal[messageId] = true;
    const int previous = _visibleCounts.value(messageId, 0);
    // Shows the first sentence when the message had been registered with an empty list.
    const int visible = std::max(previous, sentences.isEmpty() ? 0 : 1);
    _visibleCounts[messageId] = visible;
    if (visible > previous)
        notifyVisibilityListeners(messageId, visible, previous);
    notifyListeners();
}

void ProgressiveTextRevealManager::revealAllSentences(quint64 messageId)
{
    const auto it = _sentences.constFind(messageId);
    if (it == _sentences.cend() || it->isEmpty()) {
        qCDebug(lcProgressiveReveal).noquote()
            << u"⚠️ REVEAL ALL: msg=%1 has no sentences to reveal"_s.arg(messageId);
        return;
    }

    const QStringList sentences = *it;
    // Four sentences that look truncated give a target of 3. A lone sentence is shown even when it
    // looks truncated, since otherwise nothing would be visible.
    int target = int(sentences.size());
    // An answer cut off mid-sentence keeps its unfinished tail hidden.
    if (sentences.size() > 1 && ChatTextRenderingService::instance().looksTruncated(sentences.join(u' ')))
        target -= 1;

    const int previous = _visibleCounts.value(messageId, 0);
    qCDebug(lcProgressiveReveal).noquote()
        << u"🎯 REVEAL ALL: msg=%1 revealing %2 sentences (was %3 visible)"_s.arg(messageId).arg(target).arg(previous);
    for (int i = 0; i < target; ++i)
        qCDebug(lcProgressiveReveal).noquote()
            << u"  Sentence %1: <%2 chars> [NOW VISIBLE]"_s.arg(i).arg(sentences[i].size());

    // The count is never lowered here, so a tail that is already visible stays visible.
    if (previous >= target)
        return;
    _visibleCounts[messageId] = target;
    notifyVisibilityListeners(messageId, target, previous);
    notifyListeners();
}

// Replaces the message's earlier timer, so two never advance the same count. Nothing shows at
// once: with 1 of 3 visible, the ticks at 1.5 s and 3 s show the second and third sentences, and
// the one at 4.5 s stops the timer.
void ProgressiveTextRevealManager::startAutoReveal(quint64 messageId)
{
    stopTimer(messageId);
    auto *timer = Clock::instance().createTimer(this);
    timer->setSingleShot(false);
    _autoRevealTimers.insert(messageId, timer);
    connect(timer, &ClockTimer::timeout, this, [this, messageId] {
        // The list is looked up on each tick, so sentences added while the timer runs are revealed
        // too. Once it has stopped, later additions need another startAutoReveal().
        const auto it = _sentences.constFind(messageId);
        const int count = _visibleCounts.value(messageId, 0);
        if (it == _sentences.cend() || count >= it->size()) {
            stopTimer(messageId);
            return;
        }
        // Stored before the haptic and the callbacks, which may query the count.
        _visibleCounts[messageId] = count + 1;
        triggerSentenceRevealHaptic();
        notifyVisibilityListeners(messageId, count + 1, count);
        notifyListeners();
    });
    timer->start(AutoRevealIntervalMs);
}

void ProgressiveTextRevealManager::stopTimer(quint64 messageId)
{
    // take() removes the entry before the timer is stopped, so the table holds no pointer to a
    // timer awaiting deletion; an unknown id yields null and does nothing.
    if (auto *timer = _autoRevealTimers.take(messageId)) {
        timer->stop();
        // May be the timer whose tick is running right now.
        timer->deleteLater();
    }
}

bool ProgressiveTextRevealManager::isAutoRevealRunning(quint64 messageId) const
{
    const auto *timer = _autoRevealTimers.value(messageId);
    return timer && timer->isActive();
}

// An unknown message gives nullopt, while one registered without sentences gives an empty list.
std::optional<QStringList> ProgressiveTextRevealManager::getSentences(quint64 messageId) const
{
    const auto it = _sentences.constFind(messageId);
    if (it == _sentences.cend())
        return std::nullopt;
    return *it;
}

int ProgressiveTextRevealManager::getVisibleSentenceCount(quint64 messageId) const
{
    return _visibleCounts.value(messageId, 0);
}

bool ProgressiveTextRevealManager::hasUsedProgressiveReveal(quint64 messageId) const
{
    return _usedProgressiveReveal.value(messageId, false);
}

ProgressiveTextRevealManager::ListenerId ProgressiveTextRevealManager::addListener(ChangeListener listener)
{
    // Both kinds of listener draw from one counter, so an id is not reused and cannot match an
    // entry in the other list.
    const ListenerId id = _nextListenerId++;
    _listeners.append({id, std::move(listener)});
    return id;
}

void ProgressiveTextRevealManager::removeListener(ListenerId id)
{
    for (qsizetype i = 0; i < _listeners.size(); ++i) {
        if (_listeners[i].first == id) {
            _listeners.removeAt(i);
            return;
        }
    }
}

ProgressiveTextRevealManager::ListenerId ProgressiveTextRevealManager::addVisibilityListener(
    VisibilityListener listener)
{
    const ListenerId id = _nextListenerId++;
    _visibilityListeners.append({id, std::move(listener)});
    return id;
}

void ProgressiveTextRevealManager::removeVisibilityListener(ListenerId id)
{
    for (qsizetype i = 0; i < _visibilityListeners.size(); ++i) {
        if (_visibilityListeners[i].first == id) {
            _visibilityListeners.removeAt(i);
            return;
        }
    }
}

void ProgressiveTextRevealManager::triggerSentenceRevealHaptic()
{
    // Errors are contained here because the tick still has to notify listeners of a count it has
    // already raised.
    try {
        if (_haptic)
            _haptic();
        qCDebug(lcProgressiveReveal).noquote() << u"🎯 HAPTIC: Light feedback for single sentence reveal"_s;
    } catch (...) {
        qCWarning(lcProgressiveReveal).noquote()
            << u"⚠️ HAPTIC: Error triggering sentence reveal feedback: "_s + describe(std::current_exception());
    }
}

void ProgressiveTextRevealManager::notifyListeners()
{
    // A snapshot, so a listener may add or remove listeners; one that throws
    // does not keep the others from hearing of the change.
    const auto snapshot = _listeners;
    // Because of the snapshot, a listener removed during this round is still called in it, and one
    // added during it waits for the next change.
    for (const auto &[id, listener] : snapshot) {
        try {
            listener();
        } catch (...) {
            qCWarning(lcProgressiveReveal).noquote()
                << u"⚠️ LISTENER error: "_s + describe(std::current_exception());
        }
    }
    Q_EMIT changed();
}

void ProgressiveTextRevealManager::notifyVisibilityListeners(quint64 messageId, int newCount, int previousCount)
{
    const auto snapshot = _visibilityListeners;
    for (const auto &[id, listener] : snapshot) {
        try {
            listener(messageId, newCount, previousCount);
        } catch (...) {
            qCWarning(lcProgressiveReveal).noquote()
                << u"⚠️ VISIBILITY LISTENER error for msg=%1: %2"_s.arg(messageId).arg(
                       describe(std::current_exception()));
        }
    }
    Q_EMIT visibleCountChanged(messageId, newCount, previousCount);
}

void ProgressiveTextRevealManager::clearAll()
{
    // The keys are copied first because stopTimer() removes entries from the table during the
    // loop.
    const auto ids = _autoRevealTimers.keys();
    for (const quint64 id : ids)
        stopTimer(id);
    _sentences.clear();
    _visibleCounts.clear();
    _usedProgressiveReveal.clear();
    _autoRevealTimers.clear();
    // Counts drop to zero without a visibility callback; the general listeners hear of it once.
    notifyListeners();
}

void ProgressiveTextRevealManager::dispose()
{
    const auto ids = _autoRevealTimers.keys();
    for (const quint64 id : ids)
        stopTimer(id);
    // Emptied before clearAll(), so its closing notification calls no callbacks and only the
    // changed() signal goes out.
    _listeners.clear();
    _visibilityListeners.clear();
    clearAll();
}

} // namespace tovana
