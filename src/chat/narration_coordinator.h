#pragma once

#include "platform/audio_player.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <memory>

namespace tovana {

class AppServices;

class ChatConversation;
class ChatSessionContext;
class ChatTTSManager;
class SentenceRevealController;
class TTSService;
struct ChunkBoundary;

// The spoken side of the chat screen: the narration switch, the reveal of a
// finished answer sentence by sentence (driven by the speech when
// narration is on), the highlighting that follows the voice, the reveal and
// highlighting settings, and what narration does when the app goes to the
// background and back.
class NarrationCoordinator : public QObject
{
    Q_OBJECT
public:
    NarrationCoordinator(AppServices &services, ChatSessionContext &context, ChatConversation &conversation,
                         QObject *parent = nullptr);
    ~NarrationCoordinator() override;

    [[nodiscard]] SentenceRevealController *sentenceReveal() const { return _sentenceReveal; }
    [[nodiscard]] TTSService *ttsService() const;
    [[nodiscard]] ChatTTSManager *ttsManager() const { return _ttsManager.get(); }
    void setTtsService(TTSService *tts);
    // A speech service of the screen's own, for a screen that was handed none.
    TTSService *makeOwnTts();

    [[nodiscard]] bool isNarrationEnabled() const { return _isNarrationEnabled; }
    void setNarrationEnabled(bool on);
    // The speaker switch: off stops the narration at once.
    void toggle();
    [[nodiscard]] bool isTtsPlaying() const { return _isTtsPlaying; }
    [[nodiscard]] bool progressiveRevealEnabled() const { return _progressiveRevealEnabled; }
    [[nodiscard]] bool textHighlightingEnabled() const { return _textHighlightingEnabled; }
    // The reveal and highlighting switches of the settings (absent = off).
    void loadDisplayPreferences();

    // A whole answer: revealed, and spoken when narration is on.
    void answerReady(quint64 bubbleId, const QString &responseText);
    void onPlayerStateChange(const AudioPlayer::State &state);
    void updateHighlighting(qint64 positionMs);
    // The speech reached the next chunk of the answer streaming as
    // streamedText.
    void onNarrationBoundary(const ChunkBoundary &boundary, const QString &streamedText);
    // Progressive reveal showed more of a bubble; distanceToEnd is how far
    // the view stands above the end of the list.
    void handleProgressiveRevealAutoScroll(quint64 bubbleId, double distanceToEnd);

    void appResumed();
    void appInactive();
    void appPaused();
    // Whatever another screen left sounding stops before this one speaks.
    static QCoro::Task<> stopOtherNarration();
    void dispose();

Q_SIGNALS:
    void isNarrationEnabledChanged();
    void isTtsPlayingChanged();
    void displayOptionsChanged(bool progressiveReveal, bool textHighlighting);
    // The reveal or the narration's state changed what bubbles show.
    void revealChanged();
    // Keep a newly revealed sentence in view: scroll to the end over durationMs.
    void revealScrollRequested(int durationMs);

private:
    void setTtsPlaying(bool playing);
    void playNarrationIfReady();
    void scrollForSentenceReveal();

    AppServices &_services;
    ChatSessionContext &_context;
    ChatConversation &_conversation;
    SentenceRevealController *_sentenceReveal = nullptr;
    std::unique_ptr<TTSService> _ownedTts;
    std::unique_ptr<ChatTTSManager> _ttsManager;
    QPointer<TTSService> _tts;
    bool _isNarrationEnabled = true;
    bool _isTtsPlaying = false;
    bool _progressiveRevealEnabled = false;
    bool _textHighlightingEnabled = false;
    // The missing speech key was told since narration was last turned on.
    bool _toldKeyMissing = false;
};

} // namespace tovana
