#pragma once

#include "coach_api_service.h"
#include "foundation/app_services.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

namespace tovana {

class ClockTimer;

// What the coach listens through: started and stopped by the coach, it hands
// on the text of each transcribed stretch of speech.
class CoachCapture : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QCoro::Task<> start() = 0;
    virtual QCoro::Task<> stop() = 0;
    virtual QCoro::Task<> forceStop() = 0;
    // Whether a started capture hears a microphone; a machine without one
    // starts without an error and simply never hears anything.
    [[nodiscard]] virtual bool hearsMicrophone() const { return true; }

Q_SIGNALS:
    void segmentTranscribed(const QString &text);
};

// The microphone capture with speech-to-text as the coach's capture. Only
// the streamed segments are passed on; the text assembled at the end is the
// same speech again and would double the transcript.
class WhisperCoachCapture final : public CoachCapture
{
    Q_OBJECT
public:
    explicit WhisperCoachCapture(QObject *parent = nullptr);
    QCoro::Task<> start() override;
    QCoro::Task<> stop() override;
    QCoro::Task<> forceStop() override;
    [[nodiscard]] bool hearsMicrophone() const override;

private:
    QMetaObject::Connection _segments;
};

// The in-call coach: while it listens it keeps what it hears and, at most
// every 30 seconds once there is enough to go on, asks the backend for one
// tip, which the call screen shows. It never speaks.
class TovanaCoachService : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The call screen owns the coach")
    Q_PROPERTY(bool isListening READ isListening NOTIFY listeningChanged)
    // Listening, but the capture found no microphone: nothing will come.
    Q_PROPERTY(bool hearsNothing READ hearsNothing NOTIFY listeningChanged)
    Q_PROPERTY(QString tipType READ tipType NOTIFY tipReceived)
    Q_PROPERTY(QString tipText READ tipText NOTIFY tipReceived)

public:
    static constexpr qint64 kTickMs = 15'000;
    static constexpr qint64 kMinSpacingMs = 30'000;
    static constexpr int kMinTranscript = 100;

    TovanaCoachService(AppServices &services, CoachCapture &capture, QObject *parent = nullptr);

    [[nodiscard]] bool isListening() const { return _isListening; }
    [[nodiscard]] bool hearsNothing() const { return _isListening && _hearsNothing; }
    [[nodiscard]] QString transcript() const { return _transcript; }
    [[nodiscard]] QString tipType() const { return _tipType; }
    [[nodiscard]] QString tipText() const { return _tipText; }

    QCoro::Task<bool> startListening(QString roomId);
    QCoro::Task<> stopListening();
    QCoro::Task<> forceStop();
    Q_INVOKABLE void toggle(const QString &roomId);

Q_SIGNALS:
    void listeningChanged(bool listening);
    void tipReceived();
    void errorOccurred(const QString &message);

private:
    void _handleSegment(const QString &text);
    void _checkAndRequestTip();
    QCoro::Task<> _requestTipFromBackend();
    void _stopTimer();

    AppServices &_services;
    CoachCapture &_capture;
    CoachApiService _api;
    ClockTimer *_tipTimer = nullptr;
    bool _isListening = false;
    bool _hearsNothing = false;
    QString _transcript;
    std::optional<QString> _sessionId;
    std::optional<qint64> _listeningStartedAtMs;
    std::optional<qint64> _lastTipRequestAtMs;
    QString _tipType;
    QString _tipText;
};

} // namespace tovana
