#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

namespace tovana {

class VoiceRecordingService;

// The round microphone button beside a text field: a tap starts a
// push-to-talk recording on the shared recorder, the next tap stops it, and
// the transcription is appended to the field. `textField` is any object with
// "text" and "cursorPosition" properties (a TextField or TextArea).
class VoiceInputWidget : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *textField READ textField WRITE setTextField NOTIFY textFieldChanged)
    Q_PROPERTY(bool isListening READ isListening WRITE setListening NOTIFY isListeningChanged)
    Q_PROPERTY(bool recording READ recording NOTIFY recordingChanged)
    Q_PROPERTY(bool initialized READ initialized NOTIFY initializedChanged)
public:
    explicit VoiceInputWidget(QObject *parent = nullptr);
    ~VoiceInputWidget() override;

    [[nodiscard]] QObject *textField() const { return _textField; }
    void setTextField(QObject *field);
    [[nodiscard]] bool isListening() const { return _isListening; }
    void setListening(bool listening);
    [[nodiscard]] bool recording() const { return _recording; }
    [[nodiscard]] bool initialized() const { return _initialized; }

    // Run once when the button is first shown.
    Q_INVOKABLE void initializeService();
    // The button's tap.
    Q_INVOKABLE void toggleRecording();
    // The button is going away; a recording in progress is stopped.
    Q_INVOKABLE void dispose();

    QCoro::Task<> initializeServiceAsync();
    QCoro::Task<> toggleRecordingAsync();

Q_SIGNALS:
    void textFieldChanged();
    void isListeningChanged();
    void recordingChanged();
    void initializedChanged();
    // The owner's `onRecordingToggle`: "start" before a recording starts,
    // "stop" before it stops.
    void recordingToggle(const QString &action);

private:
    void appendTranscription(const QString &text);
    void setRecording(bool recording);

    VoiceRecordingService &_service;
    QPointer<QObject> _textField;
    bool _isListening = false;
    bool _recording = false;
    bool _initialized = false;
    bool _initializing = false;
    bool _mounted = true;
};

} // namespace tovana
