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

ChatRenderingIntegrationService::Host ChatRenderingIntegrationService::forNarrationManager(
    ChatTTSManager &narrationManager)
{
    Host host;
    host.messages = [&narrationManager]() -> const QList<ChatDisplayMessagesResponse> & {
        return narrationManager.getChatsMessages();
    };
    host.narrationOn = [&narrationManager] { return narrationManager.isPlayTTs(); };
    host.highlighting = narrationManager.highlightingManager.get();
    host.configureNarrationOptions = [&narrationManager](std::optional<bool> highlighting,
                                                         std::optional<bool> progressive) {
        narrationManager.configureNarrationOptions(highlighting, progressive);
    };
    return host;
}

ChatRenderingIntegrationService::ChatRenderingIntegrationService(RevealScrollCallback onProgressiveRevealScroll,
                                                                 std::function<void()> onUpdate, Host host,
                                                                 ProgressiveTextRevealManager *revealManager,
                                                                 QObject *parent)
    : QObject(parent)
    , _onProgressiveRevealScroll(std::move(onProgressiveRevealScroll))
    , _onUpdate(std::move(onUpdate))
    , _host(std::move(host))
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
    if (_revealManager) {
        _changeListener = _revealManager->addListener([this] { update(); });
        _visibilityListener = _revealManager->addVisibilityListener(
            [this](int index, int newCount, int previousCount) {
                handleProgressiveRevealChange(index, newCount, previousCount);
            });
    }
    if (_host.highlighting) {
        _highlightSubscription = connect(_host.highlighting, &ChatTextHighlightingManager::stateChanged, this,
                                         [this] { update(); });
    }
    qCDebug(lcRendering).noquote() << u"✅ ChatRenderingIntegrationService initialized"_s;
}

void ChatRenderingIntegrationService::update()
{
    if (!_isDisposed && _onUpdate)
        _onUpdate();
}

void ChatRenderingIntegrationService::handleProgressiveRevealChange(int messageIndex, int newCount,
                                                                    int previousCount)
{
    if (!_isDisposed && _onProgressiveRevealScroll)
        _onProgressiveRevealScroll(messageIndex, newCount, previousCount);
}

void ChatRenderingIntegrationService::updateDisplayOptions(bool progressiveRevealEnabled,
                                                           bool textHighlightingEnabled)
{
    bool changed = false;
    if (textHighlightingEnabled != _textHighlightingEnabled) {
        _textHighlightingEnabled = textHighlightingEnabled;
        if (_host.configureNarrationOptions)
            _host.configureNarrationOptions(textHighlightingEnabled, std::nullopt);
        changed = true;
    }
    if (progressiveRevealEnabled != _progressiveRevealEnabled) {
        _progressiveRevealEnabled = progressiveRevealEnabled;
        if (_host.configureNarrationOptions)
            _host.configureNarrationOptions(std::nullopt, progressiveRevealEnabled);
        if (!progressiveRevealEnabled) {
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
    if (_host.highlighting)
        widget.highlightState = _host.highlighting->state();
    const int count = _host.messages ? int(_host.messages().size()) : 0;
    const bool isLast = count == messageIndex + 1;
    const bool narrationOn = _host.narrationOn && _host.narrationOn();
    const QString answer = message.responseText.value_or(QString());

    if (_revealManager && !_isDisposed) {
        const bool usedProgressive = _revealManager->hasUsedProgressiveReveal(messageIndex);
        const bool wantsRegistration =
            (isLast && narrationOn) || usedProgressive || message.hasAnimated == std::optional<bool>(false);
        if (_progressiveRevealEnabled && wantsRegistration && !_revealManager->getSentences(messageIndex)
            && !answer.isEmpty()) {
            // Registering notifies the screen, which is drawing right now:
            // do it once the current pass is over.
            registerAfterFrame(messageIndex);
        }
        if (_progressiveRevealEnabled && _revealManager->getSentences(messageIndex) && !answer.isEmpty()) {
            const int lastLength = _lastParsedLengths.value(messageIndex, 0);
            if (answer.size() - lastLength >= kResplitGrowth) {
                _revealManager->updateSentencesIfExpanded(
                    messageIndex, ChatTextRenderingService::instance().parseSentences(answer));
                _lastParsedLengths.insert(messageIndex, int(answer.size()));
            }
        }
        widget.progressiveRevealUsed = _revealManager->hasUsedProgressiveReveal(messageIndex);
        widget.progressiveSentences = _revealManager->getSentences(messageIndex).value_or(QStringList());
        widget.progressiveVisibleCount = _revealManager->getVisibleSentenceCount(messageIndex);
    }

    widget.message = message;
    widget.messageIndex = messageIndex;
    widget.isStreaming = isStreaming && isLast;
    widget.showStreamingCursor = isStreamingActive ? isStreaming : false;
    widget.progressiveRevealEnabled = _progressiveRevealEnabled;
    if (revealController) {
        widget.revealedSentences = revealController->getSentences(messageIndex).value_or(QStringList());
        widget.visibleSentenceCount = revealController->getVisibleSentenceCount(messageIndex);
        widget.isRevealActive = revealController->isRevealActive(messageIndex);
    }
    return widget;
}

void ChatRenderingIntegrationService::registerAfterFrame(int messageIndex)
{
    if (_pendingRegistrations.contains(messageIndex))
        return;
    _pendingRegistrations.insert(messageIndex);
    QMetaObject::invokeMethod(
        this,
        [this, messageIndex] {
            if (!_pendingRegistrations.remove(messageIndex) || _isDisposed || !_revealManager
                || !_progressiveRevealEnabled || _revealManager->getSentences(messageIndex))
                return;
            const auto &messages = _host.messages ? _host.messages() : QList<ChatDisplayMessagesResponse>();
            if (messageIndex < 0 || messageIndex >= messages.size())
                return;
            const auto answer = messages.at(messageIndex).responseText.value_or(QString());
            if (answer.isEmpty())
                return;
            const auto sentences = ChatTextRenderingService::instance().parseSentences(answer);
            _revealManager->initializeSentences(messageIndex, sentences);
            scheduleFallbackAutoReveal(messageIndex, int(sentences.size()));
        },
        Qt::QueuedConnection);
}

void ChatRenderingIntegrationService::scheduleFallbackAutoReveal(int messageIndex, int sentenceCount)
{
    if (!_progressiveRevealEnabled)
        return;
    if (auto *pending = _fallbackRevealTimers.take(messageIndex)) {
        pending->stop();
        pending->deleteLater();
    }
    auto *timer = Clock::instance().createTimer(this);
    timer->setSingleShot(true);
    connect(timer, &ClockTimer::timeout, this, [this, messageIndex, sentenceCount, timer] {
        if (_fallbackRevealTimers.value(messageIndex) != timer)
            return;
        _fallbackRevealTimers.remove(messageIndex);
        timer->deleteLater();
        if (_isDisposed || !_revealManager)
            return;
        const auto state = _host.highlighting ? _host.highlighting->state() : TextHighlightingState();
        const bool narrationHolds = state.activeMessageIndex() == messageIndex && state.currentWordIndex() >= 0;
        if (!narrationHolds && _revealManager->getVisibleSentenceCount(messageIndex) < sentenceCount)
            _revealManager->startAutoReveal(messageIndex);
    });
    _fallbackRevealTimers.insert(messageIndex, timer);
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
    _isDisposed = true;
    cancelFallbackTimers();
    _pendingRegistrations.clear();
    disconnect(_highlightSubscription);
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
