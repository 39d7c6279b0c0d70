#pragma once

#include "char_alignment.h"

#include <QList>
#include <QMetaObject>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace tovana {

struct ChatDisplayMessagesResponse;
class ChatTextHighlightingManager;
class MixpanelAnalyticsService;
class TTSService;

// Ties the chat screen's narration to its word highlighting: passes each
// spoken-position boundary to the highlighting manager it owns, applies the
// display switches, and asks for a rebuild of the screen (stateChanged)
// whenever the highlighting changes while the screen is shown.
class ChatTTSManager : public QObject
{
    Q_OBJECT
public:
    using MessagesGetter = std::function<const QList<ChatDisplayMessagesResponse> &()>;

    ChatTTSManager(MixpanelAnalyticsService &analytics, MessagesGetter getMessages,
                   std::function<bool()> getNarrationOn, std::function<bool()> isMounted, TTSService &tts);
    ~ChatTTSManager() override;

    TTSService &tts;
    MixpanelAnalyticsService &analytics;
    MessagesGetter getMessages;
    std::function<bool()> getNarrationOn;
    std::function<bool()> isMounted;
    std::unique_ptr<ChatTextHighlightingManager> highlightingManager;

    // An absent switch stays as it is.
    void configureNarrationOptions(std::optional<bool> textHighlightingEnabled = std::nullopt,
                                   std::optional<bool> progressiveRevealEnabled = std::nullopt);
    void handleChunkBoundary(const QList<CharAlignment> &alignments, int charOffset, const QList<int> &normToOrigMap,
                             const std::optional<QList<WordAlignment>> &wordAlignments = std::nullopt);

    [[nodiscard]] bool isPlayTTs() const { return getNarrationOn(); }
    [[nodiscard]] const QList<ChatDisplayMessagesResponse> &getChatsMessages() const { return getMessages(); }
    [[nodiscard]] bool textHighlightingEnabled() const { return _textHighlightingEnabled; }
    [[nodiscard]] bool progressiveRevealEnabled() const { return _progressiveRevealEnabled; }

    void dispose();

Q_SIGNALS:
    void stateChanged();

private:
    void rebuildIfMounted();

    QMetaObject::Connection _highlightSubscription;
    bool _textHighlightingEnabled = true;
    bool _progressiveRevealEnabled = true;
    QList<QString> _textQueue;
    bool _wasProcessing = false;
    bool _disposed = false;
};

} // namespace tovana
