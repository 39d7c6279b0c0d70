/*
 * Connects the reveal manager and the highlighting to the screen's redraws and gathers the inputs
 * of each bubble. Building a bubble may queue a registration, which runs later from the event
 * loop, splits the answer into sentences and starts a timer; that timer begins the auto-reveal
 * unless the narration has taken the answer over. Reveal state is keyed by bubbleId, and positions
 * are looked up afresh when a delayed step runs. setHighlighting has to come before initialize,
 * which connects only the highlighting it finds. After dispose, redraw requests stop and delayed
 * steps return early.
 */
#include "chat_rendering_integration_service.h"

#include "platform/clock.h"
#include "voice/chat_text_highlighting_manager.h"
#include "voice/chat_text_rendering_service.h"
#include "voice/chat_tts_manager.h"
#include "voice/sentence_reveal_controller.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcRendering, "tovana.chat.rendering")

namespace tovana {

ChatRenderingIntegrationService::ChatRenderingIntegrationService(const QList<ChatDisplayMessagesResponse> &messages,
                                                                 ProgressiveTextRevealManager *revealManager,
                                                                 QObject *parent)
    : QObject(parent)
    , _messages(messages)
    , _revealManager(revealManager ? revealManager : &ProgressiveTextRevealManager::instance())
{
}

ChatRenderingIntegrationService::~ChatRenderingIntegrationService()
{
    if (!_isDisposed)
        dispose();
}

void ChatRenderingIntegrationService::initialize()
{
    qCDebug(lcRendering).noquote() << u"🚀 Initializing ChatRenderingIntegrationService"_s;
    // The listener ids are kept because dispose needs them to take these callbacks out again; the
    // callbacks capture this. Call initialize once, as a second call would overwrite the ids of
    // the first pair.
    if (_revealManager) {
        _changeListener = _revealManager->addListener([this] { update(); });
        _visibilityListener = _revealManager->addVisibilityListener(
            [this](quint64 messageId, int newCount, int previousCount) {
                handleProgressiveRevealChange(messageId, newCount, previousCount);
            });
    }
    if (_highlighting) {
        _highlightSubscription = connect(_highlighting, &ChatTextHighlightingManager::stateChanged, this,
                                         [this] { update(); });
    }
    qCDebug(lcRendering).noquote() << u"✅ ChatRenderingIntegrationService initialized"_s;
}

void ChatRenderingIntegrationService::update()
{
    if (!_isDisposed)
        Q_EMIT updated();
}

void ChatRenderingIntegrationService::handleProgressiveRevealChange(quint64 messageId, int newCount, int previousCount)
{
    if (!_isDisposed)
        Q_EMIT progressiveRevealAdvanced(messageId, newCount, previousCount);
}

// Each option signals only when its value differs from the stored one, and a single redraw follows
// even if both moved.
void ChatRenderingIntegrationService::updateDisplayOptions(bool progressiveRevealEnabled, bool textHighlightingEnabled)
{
    bool changed = false;
    if (textHighlightingEnabled != _textHighlightingEnabled) {
        _textHighlightingEnabled = textHighlightingEnabled;
        Q_EMIT textHighlightingOptionChanged(textHighlightingEnabled);
        changed = true;
    }
    if (progressiveRevealEnabled != _progressiveRevealEnabled) {
        _progressiveRevealEnabled = progressiveRevealEnabled;
        Q_EMIT progressiveRevealOptionChanged(progressiveRevealEnabled);
        if (!progressiveRevealEnabled) {
            // Emptying the set disarms registrations already queued: each one looks for its id
            // when it runs and returns if it is gone.
            cancelFallbackTimers();
            _pendingRegistrations.clear();
            if (_revealManager)
                _revealManager->clearAll();
        }
        changed = true;
    }
    if (changed)
        update();
}

ChatMessageRendererWidget ChatRenderingIntegrationService::buildMessageContent(
    const ChatDisplayMessagesResponse &message, int messageIndex, bool isStreaming,
    const SentenceRevealController *revealController, bool isStreamingActive)
{
    ChatMessageRendererWidget widget;
    if (_highlighting)
        widget.highlightState = _highlighting->state();
    const int count = int(_messages.size());
    // With 4 messages, only index 3 is the last.
    const bool isLast = count == messageIndex + 1;
    const bool narrationOn = _narrationOn;
    const QString answer = message.responseText.value_or(QString());
    // Reveal state belongs to the bubble, not to its position in the list.
    const quint64 id = message.bubbleId;

    if (_revealManager && !_isDisposed) {
        const bool usedProgressive = _revealManager->hasUsedProgressiveReveal(id);
        // An answer qualifies as the last bubble while narration is on, if it was revealed
        // progressively before, or if hasAnimated is set to false. An unset hasAnimated does not
        // count as false.
        const bool wantsRegistration = (isLast && narrationOn) || usedProgressive
                                       || message.hasAnimated == std::optional<bool>(false);
        if (_progressiveRevealEnabled && wantsRegistration && !_revealManager->getSentences(id) && !answer.isEmpty()) {
            // Registering notifies the screen, which is drawing right now:
            // do it once the current pass is over.
            registerAfterFrame(id);
        }
        if (_progressiveRevealEnabled && _revealManager->getSentences(id) && !answer.isEmpty()) {
            const int lastLength = _lastParsedLengths.value(id, 0);
            // With 40 characters recorded, a length of 49 waits and 50 splits again. An answer
            // with no recorded length counts from 0.
            if (answer.size() - lastLength >= kResplitGrowth) {
                _revealManager->updateSentencesIfExpanded(id, streamedSentences(id, answer));
                _lastParsedLengths.insert(id, int(answer.size()));
            }
        }
        // Read after the re-split above, so that the widget carries the newest sentences.
        widget.progressiveRevealUsed = _revealManager->hasUsedProgressiveReveal(id);
        widget.progressiveSentences = _revealManager->getSentences(id).value_or(QStringList());
        widget.progressiveVisibleCount = _revealManager->getVisibleSentenceCount(id);
    }

    widget.message = message;
    widget.messageIndex = messageIndex;
    widget.isStreaming = isStreaming && isLast;
    widget.showStreamingCursor = isStreamingActive ? isStreaming : false;
    widget.progressiveRevealEnabled = _progressiveRevealEnabled;
    if (revealController) {
        widget.revealedSentences = revealController->getSentences(id).value_or(QStringList());
        widget.visibleSentenceCount = revealController->getVisibleSentenceCount(id);
        widget.isRevealActive = revealController->isRevealActive(id);
    }
    return widget;
}

// The id stays in the set until the queued call takes it out, so several draws in between lead to
// one registration. Having this as the call's context makes Qt drop it if the service is destroyed
// first.
void ChatRenderingIntegrationService::registerAfterFrame(quint64 messageId)
{
    if (_pendingRegistrations.contains(messageId))
        return;
    _pendingRegistrations.insert(messageId);
    QMetaObject::invokeMethod(
        this,
        [this, messageId] {
            // Everything is checked again because the option, the manager or the sentences may
            // have changed while the call waited. The id is removed before the other tests, so a
            // later draw can queue it again even when this call gives up.
            if (!_pendingRegistrations.remove(messageId) || _isDisposed || !_revealManager || !_progressiveRevealEnabled
                || _revealManager->getSentences(messageId))
                return;
            const auto index = indexOf(messageId);
            if (!index)
                return;
            // Takes the text as it stands now, which may have grown since the draw that queued
            // this call.
            const auto answer = _messages.at(*index).responseText.value_or(QString());
            if (answer.isEmpty())
                return;
            const auto sentences = ChatTextRenderingService::instance().parseSentences(answer);
            _revealManager->initializeSentences(messageId, sentences);
            scheduleFallbackAutoReveal(messageId, int(sentences.size()));
        },
        Qt::QueuedConnection);
}

// Holds the split of one answer at a time. Another id, or text that no longer begins with what was
// split, starts afresh. After "One. Tw", the answer "One. Two." appends only "o.".
QStringList ChatRenderingIntegrationService::streamedSentences(quint64 messageId, const QString &answer)
{
    // Re-splitting the whole answer every few characters cost time in the
    // square of its length; a grown answer is split from where it was.
    if (_streamedId != messageId || !answer.startsWith(_streamedSentences.text())) {
        _streamedSentences.reset();
        _streamedId = messageId;
    }
    // The prefix check above guarantees that this offset lies within the answer.
    _streamedSentences.append(QStringView(answer).sliced(_streamedSentences.text().size()));
    return _streamedSentences.sentences();
}

std::optional<int> ChatRenderingIntegrationService::indexOf(quint64 messageId) const
{
    const auto &messages = _messages;
    for (int i = 0; i < messages.size(); ++i) {
        if (messages.at(i).bubbleId == messageId)
            return i;
    }
    return std::nullopt;
}

// Keeps at most one timer per message: an earlier one is stopped and replaced, which starts the
// delay over.
void ChatRenderingIntegrationService::scheduleFallbackAutoReveal(quint64 messageId, int sentenceCount)
{
    if (!_progressiveRevealEnabled)
        return;
    if (auto *pending = _fallbackRevealTimers.take(messageId)) {
        pending->stop();
        pending->deleteLater();
    }
    auto *timer = Clock::instance().createTimer(this);
    timer->setSingleShot(true);
    connect(timer, &ClockTimer::timeout, this, [this, messageId, sentenceCount, timer] {
        // A timeout from a timer that has been replaced or cancelled no longer matches the stored
        // pointer and does nothing.
        if (_fallbackRevealTimers.value(messageId) != timer)
            return;
        _fallbackRevealTimers.remove(messageId);
        timer->deleteLater();
        if (_isDisposed || !_revealManager)
            return;
        // The narration's highlighting addresses answers by their position.
        const auto state = _highlighting ? _highlighting->state() : TextHighlightingState();
        const auto index = indexOf(messageId);
        // The narration holds the answer only if it is at this message's current position and has
        // reached a word, the first being index 0. An index of -1 leaves the auto-reveal free to
        // start.
        const bool narrationHolds = index && state.activeMessageIndex() == *index && state.currentWordIndex() >= 0;
        // sentenceCount dates from the registration: with 2 of 5 sentences visible the reveal
        // starts, with 5 of 5 it does not.
        if (!narrationHolds && _revealManager->getVisibleSentenceCount(messageId) < sentenceCount)
            _revealManager->startAutoReveal(messageId);
    });
    _fallbackRevealTimers.insert(messageId, timer);
    timer->start(kFallbackRevealDelayMs);
}

void ChatRenderingIntegrationService::cancelFallbackTimers()
{
    for (auto *timer : std::as_const(_fallbackRevealTimers)) {
        timer->stop();
        timer->deleteLater();
    }
    _fallbackRevealTimers.clear();
}

void ChatRenderingIntegrationService::dispose()
{
    if (_isDisposed)
        return;
    qCDebug(lcRendering).noquote() << u"🧹 Disposing ChatRenderingIntegrationService"_s;
    // Set before the teardown, so that a notification set off by the steps below ends in update()
    // without a signal.
    _isDisposed = true;
    cancelFallbackTimers();
    _pendingRegistrations.clear();
    disconnect(_highlightSubscription);
    // The QPointer reads as null once the manager has been destroyed, and there is then nothing to
    // unregister.
    if (_revealManager) {
        if (_changeListener)
            _revealManager->removeListener(*_changeListener);
        if (_visibilityListener)
            _revealManager->removeVisibilityListener(*_visibilityListener);
        _revealManager->dispose();
    }
    qCDebug(lcRendering).noquote() << u"✅ ChatRenderingIntegrationService disposed"_s;
}

} // namespace tovana
