#pragma once

#include "foundation/app_services.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

namespace tovana {

class ClockTimer;
class SpeechRecognizer;

// The dictation field's behaviour: the root's speech recogniser listens in
// English while the field is in its listening state, each recognised text
// (partial or final) replaces the field's text with an upper-case first
// letter, and a counter shows the seconds since listening began. The field
// sets the audio session up for recording while it is shown and back to
// playback when it goes. Only taps on the microphone switch the state.
class DictationController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tovana::AppServices *services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(bool isListening READ isListening NOTIFY isListeningChanged)
    Q_PROPERTY(int seconds READ seconds NOTIFY secondsChanged)
    Q_PROPERTY(QString counterText READ counterText NOTIFY secondsChanged)
    Q_PROPERTY(bool recognizerReady READ recognizerReady NOTIFY recognizerReadyChanged)
public:
    static constexpr qint64 kAudioSessionSettleMs = 200;
    static constexpr qint64 kAudioRoutingSettleMs = 50;

    explicit DictationController(QObject *parent = nullptr);
    ~DictationController() override;

    [[nodiscard]] AppServices *services() const { return _services; }
    void setServices(AppServices *services);
    [[nodiscard]] bool isListening() const { return _isListening; }
    [[nodiscard]] int seconds() const { return _seconds; }
    [[nodiscard]] QString counterText() const { return counterTextFor(_seconds); }
    [[nodiscard]] bool recognizerReady() const { return _recognizerReady; }

    // "00:" and the seconds, two digits at least and never carried into
    // minutes ("00:07", "00:75").
    [[nodiscard]] static QString counterTextFor(int seconds);

    // The field came on screen: the recogniser's set-up and the audio
    // session for recording, neither awaited.
    Q_INVOKABLE void start();
    // The microphone button.
    Q_INVOKABLE void toggle();
    // The field goes: listening and the counter stop without a report, and
    // the audio session goes back to playback.
    Q_INVOKABLE void close();

    QCoro::Task<> initSpeech();
    QCoro::Task<> startListening();
    QCoro::Task<> stopListening();

    // What the person reads when dictation cannot run, for the recogniser's error.
    [[nodiscard]] static QString unavailableText(const QString &error);

Q_SIGNALS:
    void servicesChanged();
    void isListeningChanged();
    void secondsChanged();
    void recognizerReadyChanged();
    // Recognised words for the field, replacing its text.
    void textRecognized(const QString &text);
    // "start" once listening has begun, "end" when the person taps to stop.
    void listeningState(const QString &state);

private:
    [[nodiscard]] SpeechRecognizer *_recognizer() const;
    QCoro::Task<bool> _hasPermissions();
    QCoro::Task<> _requestPermissions();
    QCoro::Task<> _initAudioSession();
    QCoro::Task<> _resetAudioRouting();
    void _onSpeechResult(const QString &words);
    void _setListening(bool listening);
    void _setSeconds(int seconds);
    void _stopTimer();
    // Tells the person dictation cannot run, and why.
    void _sayUnavailable();

    QPointer<AppServices> _services;
    QPointer<ClockTimer> _timer;
    bool _recognizerReady = false;
    // The recogniser's last error ("error_speech_key_missing", ...).
    QString _lastError;
    bool _isListening = false;
    int _seconds = 0;
    // This field asked the recogniser to listen since it came on screen:
    // its words are ours, also the final ones that come after a stop.
    bool _ownsRecognizer = false;
    bool _audioSessionSet = false;
    bool _closed = false;
};

} // namespace tovana
