/*
 * Holds the state of the chat input bar: the typed text, a pending picture, and whether text or
 * voice mode is on. Voice input runs as coroutines against the shared VoiceRecordingService:
 * toggleVoiceMode starts or stops a recording, initializeVoiceRecording connects the recorder's
 * reports once set-up succeeds, and a transcription is added to the text and, after a delay, asked
 * to be sent. Sending is left to listeners of the request signals. Recordings and timers outlast
 * the call that began them, so later steps check whether the composer has gone or been disposed.
 */
#include "chat_composer.h"
#include "chat_home_logging.h"

#include "foundation/app_services.h"
#include "foundation/toast_hub.h"
#include "platform/audio_input_devices.h"
#include "platform/clock.h"
#include "platform/detach.h"
#include "platform/haptics.h"
#include "platform/image_picker.h"
#include "voice/speech_service_config.h"
#include "voice/tts_service.h"
#include "voice/voice_recording_service.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace tovana {

ChatComposer::ChatComposer(AppServices &services, QObject *parent)
    : QObject(parent)
    , _services(services)
    , _audioInputs(AudioInputDevices::instance())
{
    // Passing the signal on lets bindings read isVoiceInputAvailable again when a microphone is
    // plugged in or removed.
    connect(_audioInputs.get(), &AudioInputDevices::availabilityChanged, this,
            &ChatComposer::voiceInputAvailabilityChanged);
}

// May be null; toggleVoiceMode then skips silencing speech before it records.
void ChatComposer::setTts(TTSService *tts)
{
    _tts = tts;
}

bool ChatComposer::isVoiceInputAvailable() const
{
    return _audioInputs->hasInput();
}

void ChatComposer::setInputText(const QString &text)
{
    if (_inputText == text)
        return;
    _inputText = text;
    Q_EMIT inputTextChanged();
}

void ChatComposer::setTextInputMode(bool on)
{
    if (_isTextInputMode == on)
        return;
    _isTextInputMode = on;
    Q_EMIT isTextInputModeChanged();
}

void ChatComposer::setVoiceMode(bool on)
{
    if (_isVoiceMode == on)
        return;
    _isVoiceMode = on;
    Q_EMIT isVoiceModeChanged();
}

void ChatComposer::requestFocusSoon()
{
    // The disposed flag is tested when the timer fires, not when it is set, since dispose can come
    // within those 100 ms.
    _services.clock().singleShot(100, this, [this] {
        if (!_disposed)
            Q_EMIT focusInputRequested();
    });
}

void ChatComposer::toggleTextInputMode()
{
    if (_disposed)
        return;
    setTextInputMode(!_isTextInputMode);
    // Opening the text field ends voice mode. The reverse does not hold: toggleVoiceMode leaves
    // the text mode as it is.
    if (_isTextInputMode && _isVoiceMode)
        detach(toggleVoiceMode(), lcChatHome());
    if (_isTextInputMode)
        requestFocusSoon();
    qCDebug(lcChatHome) << "Text input mode:" << _isTextInputMode;
}

void ChatComposer::closeTextInputMode()
{
    if (!_disposed)
        setTextInputMode(false);
}

void ChatComposer::openTextInputMode()
{
    setTextInputMode(true);
}

// Switches voice mode off if it is on, otherwise on. Turning it on goes in a fixed order: silence
// speech, set up the recorder if needed, check the key, then record. The mode is switched before
// the first wait so the bar reacts at once, and it is taken back if the key is missing or the
// start throws.
QCoro::Task<> ChatComposer::toggleVoiceMode()
{
    // The coroutine can resume after the composer was destroyed, so self is tested after a wait
    // before a member is touched.
    QPointer<ChatComposer> self(this);
    auto &recorder = VoiceRecordingService::instance();
    qCDebug(lcChatHome) << "Toggle voice mode, currently:" << _isVoiceMode;
    // Without a microphone voice mode is not offered at all (the bar shows
    // why), rather than failing to record.
    if (!_isVoiceMode && !isVoiceInputAvailable()) {
        qCDebug(lcChatHome) << "Voice mode not started: no audio input device";
        co_return;
    }
    Haptics::medium();
    if (_isVoiceMode) {
        setVoiceMode(false);
        // Voice mode may be on with no recording running, for instance while the start is still
        // waiting; then there is nothing to stop.
        if (recorder.isRecording()) {
            try {
                auto stop = recorder.stopRecording();
                co_await std::move(stop);
            } catch (const std::exception &e) {
                qCWarning(lcChatHome) << "Failed to stop recording:" << e.what();
                if (self && !_disposed)
                    _services.toastHub().showToast(u"Failed to stop recording"_s, ToastHub::Type::Error);
            }
        }
        co_return;
    }
    setVoiceMode(true);
    try {
        // Speech is stopped first and awaited, so playback is told to end before the microphone
        // opens.
        if (_tts) {
            auto stop = _tts->forceStop();
            co_await std::move(stop);
        }
        if (!self)
            co_return;
        if (!_isVoiceInitialized) {
            auto init = initializeVoiceRecording();
            co_await std::move(init);
        }
        if (!self)
            co_return;
        // Without a key nothing could be transcribed: say so before recording.
        if (_isVoiceInitialized && !recorder.hasApiKey()) {
            if (!_disposed)
                _services.toastHub().showToast(SpeechServiceConfig::speechToTextKeyMissingText(u"Voice input"_s),
                                               ToastHub::Type::Error);
            setVoiceMode(false);
            co_return;
        }
        // A failed start is told once, below, not also by the recorder's
        // error report.
        _isStartingRecording = true;
        auto start = recorder.startRecording(this);
        co_await std::move(start);
        if (!self)
            co_return;
        _isStartingRecording = false;
        if (!_disposed)
            Q_EMIT recordingChanged();
    } catch (const std::exception &e) {
        // Cleared on failure as well as on success; left set, it would keep later recorder errors
        // from being shown.
        if (self)
            _isStartingRecording = false;
        qCWarning(lcChatHome) << "Failed to start recording:" << e.what();
        if (self && !_disposed) {
            _services.toastHub().showToast(u"Failed to start recording: "_s + QString::fromUtf8(e.what()),
                                           ToastHub::Type::Error);
            setVoiceMode(false);
        }
    }
}

// Reports failure through _isVoiceInitialized rather than by throwing. The flag stays false after
// a failed set-up, so the next switch to voice mode tries again. Signals are connected only after
// success.
QCoro::Task<> ChatComposer::initializeVoiceRecording()
{
    QPointer<ChatComposer> self(this);
    auto &recorder = VoiceRecordingService::instance();
    try {
        auto init = recorder.initialize();
        co_await std::move(init);
    } catch (const std::exception &e) {
        qCWarning(lcChatHome) << "Voice recording unavailable:" << e.what();
        if (self && !_disposed && _isVoiceInitialized) {
            _isVoiceInitialized = false;
            Q_EMIT isVoiceInitializedChanged();
        }
        co_return;
    }
    if (!self || _disposed)
        co_return;
    _isVoiceInitialized = true;
    Q_EMIT isVoiceInitializedChanged();
    // A second set-up must not answer every report twice.
    disconnect(&recorder, nullptr, this, nullptr);
    // These connections have the composer as context object, so Qt drops them when it is
    // destroyed; the flag tests inside cover the time between dispose and destruction.
    connect(&recorder, &VoiceRecordingService::durationUpdated, this, [this] {
        if (!_disposed)
            Q_EMIT recordingChanged();
    });
    // The recorder is shared with the dictation fields (the support form,
    // the reply rating): only push-to-talk's own words are sent as a message.
    connect(&recorder, &VoiceRecordingService::transcriptionCompleted, this,
            [this](const QString &text, const QObject *requester) {
                if (requester == this)
                    onTranscriptionComplete(text);
            });
    connect(&recorder, &VoiceRecordingService::errorOccurred, this,
            [this](const QString &text, const QObject *requester) {
                if (requester != this)
                    return;
                qCWarning(lcChatHome).noquote() << text;
                if (!_disposed && !_isStartingRecording)
                    _services.toastHub().showToast(text, ToastHub::Type::Error);
            });
    connect(&recorder, &VoiceRecordingService::recordingStateChanged, this, [this] {
        if (!_disposed)
            Q_EMIT recordingChanged();
    });
    connect(&recorder, &VoiceRecordingService::processingStateChanged, this, [this, service = &recorder] {
        // Processing counts only when this composer asked for it, so a dictation elsewhere does
        // not show the bar as transcribing. The signal goes out only when the result differs from
        // the stored one.
        const bool transcribing = service->isProcessing() && service->requester() == this;
        if (_disposed || _isTranscribing == transcribing)
            return;
        _isTranscribing = transcribing;
        Q_EMIT isTranscribingChanged();
    });
}

// Appends to what is already typed: "Hello" followed by a transcription "world" becomes "Hello
// world", and an empty field takes the transcription alone.
void ChatComposer::onTranscriptionComplete(const QString &text)
{
    if (_disposed)
        return;
    const auto combined = _inputText.isEmpty() ? text : _inputText + u' ' + text;
    setInputText(combined);
    Q_EMIT recordingChanged();
    if (combined.isEmpty())
        return;
    // The delay leaves time to edit or clear the text. The request carries no copy, so a listener
    // finds the text as it is when the timer fires, and a field emptied meanwhile sends nothing.
    _services.clock().singleShot(kAutoSendDelayMs, this, [this] {
        if (!_disposed && !_inputText.isEmpty())
            Q_EMIT transcriptionSendRequested();
    });
}

// Returns the path of a re-encoded copy in the picker's folder, or an empty string on an
// ImagePickerException, which takePickedImage treats as failure.
QString ChatComposer::preparePicture(const QString &sourcePath)
{
    try {
        return ImagePicker::reencodeFile(sourcePath, {kMaxPictureSide, kMaxPictureSide, kPictureQuality},
                                         ImagePicker::pickedFolder());
    } catch (const ImagePickerException &error) {
        qCWarning(lcChatHome).noquote() << QString::fromUtf8(error.what());
        return {};
    }
}

bool ChatComposer::takePickedImage(const QString &path)
{
    const auto prepared = preparePicture(path);
    // A failed pick returns before any state changes, so an earlier pending picture and the
    // current mode are kept.
    if (prepared.isEmpty()) {
        qCWarning(lcChatHome).noquote() << u"Failed to pick image: %1"_s.arg(path);
        _services.toastHub().showSnackBar(u"Failed to pick image"_s, ToastHub::Type::Error);
        return false;
    }
    qCDebug(lcChatHome).noquote() << u"Picked image %1 (%2 bytes)"_s.arg(prepared).arg(QFileInfo(prepared).size());
    // Both values are in place before either is announced.
    const bool pictureMoved = _pendingImagePath != prepared;
    const bool modeMoved = !_isTextInputMode;
    _pendingImagePath = prepared;
    _isTextInputMode = true;
    if (pictureMoved)
        Q_EMIT pendingImagePathChanged();
    if (modeMoved)
        Q_EMIT isTextInputModeChanged();
    // A picture opens the text field, so voice mode ends here just as in toggleTextInputMode.
    if (_isVoiceMode)
        detach(toggleVoiceMode(), lcChatHome());
    requestFocusSoon();
    return true;
}

void ChatComposer::removePendingImage()
{
    if (_pendingImagePath.isEmpty())
        return;
    _pendingImagePath.clear();
    Q_EMIT pendingImagePathChanged();
}

// Drops the picture and leaves text mode but keeps the typed text. Both changes are made before
// either signal, so a listener never sees only one of them.
void ChatComposer::closeInputBar()
{
    const bool modeMoved = _isTextInputMode;
    const bool pictureMoved = !_pendingImagePath.isEmpty();
    _isTextInputMode = false;
    _pendingImagePath.clear();
    if (modeMoved)
        Q_EMIT isTextInputModeChanged();
    if (pictureMoved)
        Q_EMIT pendingImagePathChanged();
}

// Empties the text and the picture but leaves the input mode alone, so the bar stays open for the
// next message.
void ChatComposer::clearAfterSend()
{
    setInputText(QString());
    removePendingImage();
}

// Returns true only when the key press asked for a send. Shift with Enter returns false, which
// leaves the key to the editor for a line break, and so does text of nothing but spaces.
bool ChatComposer::handleEditorKey(int key, int modifiers, bool keyDown)
{
    if (!keyDown)
        return false;
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    if (modifiers & Qt::ShiftModifier)
        return false;
    if (_inputText.trimmed().isEmpty())
        return false;
    Q_EMIT sendRequested(u"keyboard_enter"_s);
    return true;
}

void ChatComposer::dispose()
{
    if (_disposed)
        return;
    // Set before the recorder is touched, so callbacks and timers that still fire find the
    // composer disposed.
    _disposed = true;
    // The recorder is shared, so it is disposed only if this composer set it up. The connections
    // are cut first, so that reports sent during its disposal do not arrive here.
    if (_isVoiceInitialized) {
        auto &recorder = VoiceRecordingService::instance();
        disconnect(&recorder, nullptr, this, nullptr);
        recorder.dispose();
    }
}

} // namespace tovana
