#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tovana {

// The voice bar's decisions: the microphone button's look (transcription
// wins over recording) and whether its pulse runs.
class VoiceBarController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isRecording READ isRecording WRITE setRecording NOTIFY changed)
    Q_PROPERTY(bool isTranscribing READ isTranscribing WRITE setTranscribing NOTIFY changed)
    Q_PROPERTY(QString micState READ micState NOTIFY changed)
    Q_PROPERTY(bool pulseActive READ pulseActive NOTIFY changed)
    // False without a microphone: the microphone button shows disabled.
    Q_PROPERTY(bool voiceInputAvailable READ voiceInputAvailable WRITE setVoiceInputAvailable NOTIFY changed)

public:
    static constexpr int kPulseMs = 450;
    static constexpr int kContentSwitchMs = 300;

    explicit VoiceBarController(QObject *parent = nullptr);

    // "transcribing", "stop" or "mic".
    [[nodiscard]] static QString micStateFor(bool recording, bool transcribing);
    [[nodiscard]] static bool pulseActiveFor(bool recording, bool transcribing) { return recording || transcribing; }

    [[nodiscard]] bool isRecording() const { return _recording; }
    void setRecording(bool on);
    [[nodiscard]] bool isTranscribing() const { return _transcribing; }
    void setTranscribing(bool on);
    [[nodiscard]] QString micState() const { return micStateFor(_recording, _transcribing); }
    [[nodiscard]] bool pulseActive() const { return pulseActiveFor(_recording, _transcribing); }
    [[nodiscard]] bool voiceInputAvailable() const { return _voiceInputAvailable; }
    void setVoiceInputAvailable(bool available);

    // Taps: the haptic impact first, then the action. The microphone answers
    // in every state, transcription included, while there is a microphone;
    // without one it does nothing unless a recording is to be stopped.
    Q_INVOKABLE void tapMic();
    Q_INVOKABLE void tapAdd();
    Q_INVOKABLE void tapKeyboard();

Q_SIGNALS:
    void changed();
    void micTapped();
    void attachmentRequested();
    void keyboardRequested();

private:
    bool _recording = false;
    bool _transcribing = false;
    bool _voiceInputAvailable = true;
};

} // namespace tovana
