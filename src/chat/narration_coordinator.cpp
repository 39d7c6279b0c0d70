/*
 * Ties spoken answers to the sentence-by-sentence reveal of their text. A finished answer starts
 * the reveal and, with narration on, the speech; player states, positions and chunk boundaries
 * then flow back in to move the reveal along, and its changes go out as repaint and scroll
 * signals. Whether the page is mounted and in front is read from the shared session context and
 * gates most of this. The speech service has to be set before anything can sound, and dispose()
 * stops it at the end.
 */
#include "narration_coordinator.h"
#include "chat_conversation.h"
#include "chat_home_detach.h"
#include "chat_home_logging.h"
#include "chat_session_context.h"

#include "foundation/app_services.h"
#include "foundation/mixpanel_analytics_service.h"
#include "foundation/preferences.h"
#include "foundation/toast_hub.h"
#include "platform/haptics.h"
#include "voice/char_alignment.h"
#include "voice/chat_tts_manager.h"
#include "voice/sentence_reveal_controller.h"
#include "voice/speech_service_config.h"
#include "voice/tts_service.h"

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

// The callers start this detached and do not look at its outcome, so a playback failure is caught
// and logged here. The guarded pointer covers a player that is already gone.
QCoro::Task<> playQuietly(QPointer<AudioPlayer> player)
{
    try {
        if (player) {
            auto play = player->play();
            co_await std::move(play);
        }
    } catch (const std::exception &e) {
        qCWarning(lcChatHome).noquote() << u"Narration could not resume: "_s + QString::fromUtf8(e.what());
    }
}

// A player holding an answer that is neither finished nor sounding.
bool holdsPausedAnswer(const AudioPlayer &player)
{
    const auto state = player.processingState();
    // A completed player is left out, so returning to the app does not start a finished answer
    // again.
    return !player.playing()
           && (state == AudioPlayer::ProcessingState::Ready || state == AudioPlayer::ProcessingState::Buffering);
}

} // namespace

NarrationCoordinator::NarrationCoordinator(AppServices &services, ChatSessionContext &context,
                                           ChatConversation &conversation, QObject *parent)
    : QObject(parent)
    , _services(services)
    , _context(context)
    , _conversation(conversation)
{
    _sentenceReveal = new SentenceRevealController(this);
    // One change of the reveal first refreshes the view and then asks for a scroll, so the scroll
    // request follows the new text.
    connect(_sentenceReveal, &SentenceRevealController::changed, this, [this] {
        if (!_context.mounted())
            return;
        Q_EMIT revealChanged();
        scrollForSentenceReveal();
    });
}

// Defined here, where the manager and the speech service are complete types, as their owning
// pointers need in order to delete them.
NarrationCoordinator::~NarrationCoordinator() = default;

QCoro::Task<> NarrationCoordinator::stopOtherNarration()
{
    // The call is static, so it also reaches speech that this coordinator did not start. A failure
    // is only logged and does not reach the caller.
    try {
        auto stop = TTSService::stopAnyActiveTTS();
        co_await std::move(stop);
    } catch (const std::exception &e) {
        qCWarning(lcChatHome).noquote() << u"⚠️ Error stopping active TTS in initState: "_s
                                               + QString::fromUtf8(e.what());
    }
}

void NarrationCoordinator::setTtsService(TTSService *tts)
{
    // Dropping the old connection first keeps a service that is set twice from collecting a second
    // handler.
    if (_tts)
        disconnect(_tts, &TTSService::keyMissing, this, nullptr);
    _tts = tts;
    // The old manager is disposed of before its successor is built, so that the two do not follow
    // the narration at the same time.
    if (_ttsManager && tts) {
        _ttsManager->dispose();
        _ttsManager.reset();
    }
    if (!tts)
        return;
    QPointer<NarrationCoordinator> self(this);
    // The callbacks hold a guarded pointer, because the manager may call them when the coordinator
    // is gone; they then report an empty list, narration off and not mounted. The empty list is
    // static because it is returned by reference and must outlive the call.
    _ttsManager = std::make_unique<ChatTTSManager>(
        _services.productAnalytics(),
        [self]() -> const QList<ChatDisplayMessagesResponse> & {
            static const QList<ChatDisplayMessagesResponse> none;
            return self ? self->_conversation.bubbles() : none;
        },
        [self] { return self && self->_isNarrationEnabled; }, [self] { return self && self->_context.mounted(); },
        *tts);
    connect(_ttsManager.get(), &ChatTTSManager::stateChanged, this, [this] {
        if (_context.mounted())
            Q_EMIT revealChanged();
    });
    // Said once, not at every answer; again after the person turns the speaker on.
    connect(tts, &TTSService::keyMissing, this, [this] {
        if (_toldKeyMissing || !_context.mounted())
            return;
        _toldKeyMissing = true;
        _services.toastHub().showToast(SpeechServiceConfig::textToSpeechKeyMissingText(u"Read-aloud"_s),
                                       ToastHub::Type::Error);
    });
    // The preferences may have been loaded before a service was set, so the new manager is given
    // the values held here.
    _ttsManager->configureNarrationOptions(_textHighlightingEnabled, _progressiveRevealEnabled);
}

TTSService *NarrationCoordinator::ttsService() const
{
    return _tts;
}

TTSService *NarrationCoordinator::makeOwnTts()
{
    // The coordinator keeps ownership; the returned pointer is only borrowed and stays usable no
    // longer than that owned service lives.
    _ownedTts = std::make_unique<TTSService>();
    setTtsService(_ownedTts.get());
    return _ownedTts.get();
}

void NarrationCoordinator::setNarrationEnabled(bool on)
{
    if (_isNarrationEnabled == on)
        return;
    _isNarrationEnabled = on;
    Q_EMIT isNarrationEnabledChanged();
}

void NarrationCoordinator::toggle()
{
    Haptics::light();
    setNarrationEnabled(!_isNarrationEnabled);
    // Switching on lets the missing-key message appear once more. It does not speak the current
    // answer; only switching off acts on the speech service, by stopping it.
    if (_isNarrationEnabled)
        _toldKeyMissing = false;
    if (!_isNarrationEnabled && _tts)
        startDetached(_tts->forceStop());
}

void NarrationCoordinator::setTtsPlaying(bool playing)
{
    if (_isTtsPlaying == playing)
        return;
    _isTtsPlaying = playing;
    Q_EMIT isTtsPlayingChanged();
}

void NarrationCoordinator::loadDisplayPreferences()
{
    auto &prefs = _services.preferences();
    // Both options are off until the person has stored a choice. They are kept here as well as
    // passed on, since there may be no manager yet.
    const bool highlighting = prefs.getBool(u"chat_text_highlighting_enabled"_s).value_or(false);
    const bool progressive = prefs.getBool(u"chat_progressive_reveal_enabled"_s).value_or(false);
    if (!_context.mounted())
        return;
    _textHighlightingEnabled = highlighting;
    _progressiveRevealEnabled = progressive;
    if (_ttsManager)
        _ttsManager->configureNarrationOptions(highlighting, progressive);
    Q_EMIT displayOptionsChanged(progressive, highlighting);
}

void NarrationCoordinator::answerReady(quint64 bubbleId, const QString &responseText)
{
    if (!_context.isOnChatPage() || !_context.mounted() || responseText.isEmpty())
        return;
    if (_conversation.indexOf(bubbleId) < 0)
        return;
    // The reveal runs with narration off too and is told which case applies. It is started before
    // the speech, so it already knows the bubble when playback reports begin to arrive.
    _sentenceReveal->startReveal(bubbleId, responseText, _isNarrationEnabled);
    if (_isNarrationEnabled && _tts)
        startDetached(_tts->speak(responseText));
}

void NarrationCoordinator::onPlayerStateChange(const AudioPlayer::State &state)
{
    if (!_context.mounted())
        return;
    setTtsPlaying(state.playing);
    // Once the sound has ended, whatever text is still hidden is shown at once, so an answer does
    // not stay partly revealed when timing data ran short.
    if (state.processingState == AudioPlayer::ProcessingState::Completed) {
        if (const auto revealing = _sentenceReveal->activeMessageId())
            _sentenceReveal->revealAll(*revealing);
    } else if (state.processingState == AudioPlayer::ProcessingState::Ready && _context.isOnChatPage()
               && _isNarrationEnabled) {
        playNarrationIfReady();
    }
}

void NarrationCoordinator::playNarrationIfReady()
{
    // A player that is already sounding is left alone, so repeated Ready states do not start it
    // again.
    if (!_tts || !_tts->player || _tts->player->playing())
        return;
    // Either buffered bytes or a known duration shows that something is loaded; with neither there
    // is nothing to play.
    const bool hasSource = _tts->currentAudioBytes().has_value() || _tts->player->durationMs().has_value();
    if (hasSource)
        startDetached(playQuietly(_tts->player.get()));
}

void NarrationCoordinator::updateHighlighting(qint64 positionMs)
{
    if (_context.mounted())
        _sentenceReveal->updatePlaybackPosition(std::chrono::milliseconds(positionMs));
}

void NarrationCoordinator::onNarrationBoundary(const ChunkBoundary &boundary, const QString &streamedText)
{
    if (!_context.mounted())
        return;
    // The same boundary feeds two followers: the sentence reveal matches alignments against the
    // streamed text, while the manager also takes the character offset and word timings.
    _sentenceReveal->setAlignments(boundary.alignments, streamedText);
    if (_ttsManager)
        _ttsManager->handleChunkBoundary(boundary.alignments, boundary.charOffset, boundary.normToOrigMap,
                                         boundary.wordAlignments);
}

// Only the newest bubble scrolls the view, and only near the end: a distance of 160 still scrolls,
// 161 does not.
void NarrationCoordinator::handleProgressiveRevealAutoScroll(quint64 bubbleId, double distanceToEnd)
{
    // Someone reading further up keeps their place.
    if (!_context.mounted() || _conversation.isEmpty() || bubbleId != _conversation.last().bubbleId
        || distanceToEnd > 160)
        return;
    Q_EMIT revealScrollRequested(220);
}

void NarrationCoordinator::scrollForSentenceReveal()
{
    // This path has no distance to go by, so it relies on the context's record of whether the
    // person has scrolled up.
    const auto revealing = _sentenceReveal->activeMessageId();
    if (!revealing || _conversation.isEmpty() || *revealing != _conversation.last().bubbleId
        || _context.userScrolledUp())
        return;
    Q_EMIT revealScrollRequested(280);
}

void NarrationCoordinator::appResumed()
{
    if (!_tts)
        return;
    // The service is told about the return before the player is asked to resume. Whether to resume
    // is judged from the player's own state, so a stopped or finished one stays silent.
    _tts->handleAppLifecycleChange(true);
    // Narration paused by the trip to the background sounds again.
    if (_context.isOnChatPage() && _tts->player && holdsPausedAnswer(*_tts->player))
        startDetached(playQuietly(_tts->player.get()));
}

void NarrationCoordinator::appInactive()
{
    // Pausing, unlike stopping, keeps the answer loaded, which is what appResumed() looks for
    // later.
    if (_tts && _tts->player)
        startDetached(_tts->player->pause());
}

void NarrationCoordinator::appPaused()
{
    if (_tts)
        _tts->handleAppLifecycleChange(false);
}

// The defaulted destructor does not stop speech, so the owner has to call this. The stop is
// started without waiting, and then the manager and the reveal are shut down.
void NarrationCoordinator::dispose()
{
    if (_tts)
        startDetached(_tts->forceStop());
    if (_ttsManager)
        _ttsManager->dispose();
    _sentenceReveal->dispose();
}

} // namespace tovana
