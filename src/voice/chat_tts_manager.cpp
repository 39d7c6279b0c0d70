/*
 * Sits between the narration and the highlighting manager it owns. Chunk boundaries and switch
 * changes go down to that manager, and its state changes come back up as this object's own signal,
 * but only while the mounted check says yes. The constructor opens that return path, and both
 * disposal and destruction close it.
 */
#include "chat_tts_manager.h"

#include "chat_text_highlighting_manager.h"

#include "foundation/mixpanel_analytics_service.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

namespace tovana {

Q_LOGGING_CATEGORY(lcChatTts, "tovana.voice.narration")

ChatTTSManager::ChatTTSManager(MixpanelAnalyticsService &analytics, MessagesGetter getMessages,
                               std::function<bool()> getNarrationOn, std::function<bool()> isMounted, TTSService &tts)
    : tts(tts)
    , analytics(analytics)
    , getMessages(std::move(getMessages))
    , getNarrationOn(std::move(getNarrationOn))
    , isMounted(std::move(isMounted))
    , highlightingManager(std::make_unique<ChatTextHighlightingManager>())
{
    // Runs before the connection is made, so state changes during initialisation request no
    // rebuild.
    highlightingManager->initialize();
    _highlightSubscription = QObject::connect(highlightingManager.get(), &ChatTextHighlightingManager::stateChanged,
                                              highlightingManager.get(), [this] { rebuildIfMounted(); });
}

ChatTTSManager::~ChatTTSManager()
{
    // The connected lambda holds a bare pointer to this object, so it must be cut off before the
    // members are destroyed. After dispose() the call finds nothing to disconnect.
    QObject::disconnect(_highlightSubscription);
}

void ChatTTSManager::rebuildIfMounted()
{
    try {
        // An empty check counts as not mounted. Standard exceptions from the check or from a
        // directly connected slot are logged here and do not travel back into the highlighting
        // manager's signal.
        if (isMounted && isMounted())
            Q_EMIT stateChanged();
    } catch (const std::exception &e) {
        qCDebug(lcChatTts).noquote() << u"Rebuild after a highlighting change failed: "_s + QString::fromUtf8(e.what());
    }
}

void ChatTTSManager::configureNarrationOptions(std::optional<bool> textHighlightingEnabled,
                                               std::optional<bool> progressiveRevealEnabled)
{
    bool changed = false;
    if (textHighlightingEnabled && *textHighlightingEnabled != _textHighlightingEnabled) {
        // Stored before the manager is told, so a rebuild set off by that call already reads the
        // new value.
        _textHighlightingEnabled = *textHighlightingEnabled;
        highlightingManager->setHighlightingEnabled(_textHighlightingEnabled);
        changed = true;
    }
    if (progressiveRevealEnabled && *progressiveRevealEnabled != _progressiveRevealEnabled) {
        _progressiveRevealEnabled = *progressiveRevealEnabled;
        highlightingManager->setProgressiveRevealEnabled(_progressiveRevealEnabled);
        changed = true;
    }
    // Asked for once after both switches; values equal to the current ones request nothing.
    if (changed)
        rebuildIfMounted();
}

void ChatTTSManager::handleChunkBoundary(const QList<CharAlignment> &alignments, int charOffset,
                                         const QList<int> &normToOrigMap,
                                         const std::optional<QList<WordAlignment>> &wordAlignments)
{
    qCDebug(lcChatTts).noquote()
        << u"🎨 TTS handleChunkBoundary: charOffset=%1 alignments=%2"_s.arg(charOffset).arg(alignments.size());
    highlightingManager->handleChunkBoundary(alignments, charOffset, normToOrigMap, wordAlignments);
    // Read after the call and used only for the log.
    const auto &state = highlightingManager->state();
    qCDebug(lcChatTts).noquote() << u"🎨 TTS after handleChunkBoundary: word=%1 active=%2"_s
                                        .arg(state.currentWordIndex())
                                        .arg(state.isHighlightingActive() ? u"true"_s : u"false"_s);
}

void ChatTTSManager::dispose()
{
    if (_disposed)
        return;
    // Set before the teardown, so a nested or repeated call returns at once and the event is sent
    // a single time.
    _disposed = true;
    // Cut before the manager is disposed, so state changes during its shutdown no longer ask for a
    // rebuild.
    QObject::disconnect(_highlightSubscription);
    highlightingManager->dispose();
    _textQueue.clear();
    analytics.track(u"voice_tts_disposed"_s,
                    {{u"final_queue_size"_s, int(_textQueue.size())}, {u"was_processing"_s, _wasProcessing}});
}

} // namespace tovana
