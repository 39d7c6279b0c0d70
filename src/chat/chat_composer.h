#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <memory>

namespace tovana {

class AppServices;

class AudioInputDevices;
class TTSService;

// What the person is writing or saying on the chat screen: the typed text,
// the picture waiting to go with it, the text input and voice modes with
// the recorder behind the latter, and the editor's keys. It asks for a send
// with a signal; the screen decides how the message goes out.
class ChatComposer : public QObject
{
    Q_OBJECT
public:
    explicit ChatComposer(AppServices &services, QObject *parent = nullptr);

    [[nodiscard]] QString inputText() const { return _inputText; }
    void setInputText(const QString &text);
    [[nodiscard]] QString pendingImagePath() const { return _pendingImagePath; }
    [[nodiscard]] bool isTextInputMode() const { return _isTextInputMode; }
    [[nodiscard]] bool isVoiceMode() const { return _isVoiceMode; }
    [[nodiscard]] bool isTranscribing() const { return _isTranscribing; }
    [[nodiscard]] bool isVoiceInitialized() const { return _isVoiceInitialized; }
    // A microphone to record from; voice mode does not start without one.
    [[nodiscard]] bool isVoiceInputAvailable() const;

    // The narration that starting voice mode silences.
    void setTts(TTSService *tts);

    void toggleTextInputMode();
    void closeTextInputMode();
    // Opens the text input without toggling (a starter prompt, a draft).
    void openTextInputMode();
    QCoro::Task<> toggleVoiceMode();
    QCoro::Task<> initializeVoiceRecording();
    // The recorder's transcription: into the input, sent 300 ms later when
    // the input still holds text.
    void onTranscriptionComplete(const QString &text);

    // A picture chosen from the library or taken with the camera: scaled to
    // at most 1920 px on its long side, stored as JPEG quality 85 and kept
    // pending for the next message. False when the file is no picture.
    bool takePickedImage(const QString &path);
    void removePendingImage();
    // The input bar's close action: closes it and drops the pending picture.
    void closeInputBar();
    // The message went out: the input and the picture are cleared.
    void clearAfterSend();
    // The editor's key handler: true when the key sent the message.
    bool handleEditorKey(int key, int modifiers, bool keyDown);
    // A picture scaled and re-encoded as above; empty when unreadable.
    [[nodiscard]] static QString preparePicture(const QString &sourcePath);

    // The screen closed: the recorder is let go.
    void dispose();

    static constexpr qint64 kAutoSendDelayMs = 300;
    static constexpr int kMaxPictureSide = 1920;
    static constexpr int kPictureQuality = 85;

Q_SIGNALS:
    void inputTextChanged();
    void pendingImagePathChanged();
    void isTextInputModeChanged();
    void isVoiceModeChanged();
    void isTranscribingChanged();
    void isVoiceInitializedChanged();
    void voiceInputAvailabilityChanged();
    // The recorder's state or duration moved.
    void recordingChanged();
    void focusInputRequested();
    // The typed message is to be sent (inputMethod for analytics).
    void sendRequested(const QString &inputMethod);
    // A transcription is to be sent.
    void transcriptionSendRequested();

private:
    void setTextInputMode(bool on);
    void setVoiceMode(bool on);
    void requestFocusSoon();

    AppServices &_services;
    std::shared_ptr<AudioInputDevices> _audioInputs;
    QPointer<TTSService> _tts;
    QString _inputText;
    QString _pendingImagePath;
    bool _isTextInputMode = false;
    bool _isVoiceMode = false;
    bool _isTranscribing = false;
    bool _isVoiceInitialized = false;
    bool _isStartingRecording = false;
    bool _disposed = false;
};

} // namespace tovana
