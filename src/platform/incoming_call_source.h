#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

namespace tovana {

class Clock;
class ClockTimer;

// Where incoming calls between people come from: whatever presents a
// ringing call to the person and tells the app what they did with it. Each
// event has a kind and a body:
//   kinds "incoming" (the call is shown), "accept", "decline", "ended" (the
//   caller or the backend ended it before an answer), "timeout" (nobody
//   answered in time) and "missed" (it came while another rang, and was
//   never shown);
//   body keys "id" (the call id), "callerName", "avatar" (the caller's
//   picture address, may be empty) and "extra" (a map; "call_type" is
//   "video" or "audio").
class IncomingCallSource : public QObject
{
    Q_OBJECT
public:
    static inline const QString kIncoming = QStringLiteral("incoming");
    static inline const QString kAccept = QStringLiteral("accept");
    static inline const QString kDecline = QStringLiteral("decline");
    static inline const QString kEnded = QStringLiteral("ended");
    static inline const QString kTimeout = QStringLiteral("timeout");
    static inline const QString kMissed = QStringLiteral("missed");

    using QObject::QObject;
    ~IncomingCallSource() override = default;

    // The body of one call, as the events carry it.
    [[nodiscard]] static QVariantMap body(const QString &callId, const QString &callerName, const QString &avatar,
                                          const QString &callType);

Q_SIGNALS:
    void callEvent(const QString &kind, const QVariantMap &body);
};

// The desktop's: an in-app panel over the root window shows the ringing call
// (the caller's name and picture, Accept, Decline). The app feeds it with
// the backend's call events; it rings one call at a time, reports a second
// one that comes while the first rings as "missed", and stops ringing after
// kRingTimeoutMs with a "timeout" event of its own.
class DesktopIncomingCallSource final : public IncomingCallSource
{
    Q_OBJECT
    Q_PROPERTY(bool ringing READ ringing NOTIFY changed)
    Q_PROPERTY(QString callerName READ callerName NOTIFY changed)
    Q_PROPERTY(QString callerAvatar READ callerAvatar NOTIFY changed)
    Q_PROPERTY(bool isAudio READ isAudio NOTIFY changed)
public:
    static constexpr qint64 kRingTimeoutMs = 30'000;

    explicit DesktopIncomingCallSource(Clock &clock, QObject *parent = nullptr);

    // The backend rings this person: shows the panel with the body's caller.
    void present(const QVariantMap &body);
    // The backend ended that call before an answer (the caller hung up, it
    // timed out there, or another device took it): the panel closes.
    void end(const QString &callId);

    Q_INVOKABLE void accept();
    Q_INVOKABLE void decline();

    [[nodiscard]] bool ringing() const { return !_body.isEmpty(); }
    [[nodiscard]] QString callId() const;
    [[nodiscard]] QString callerName() const;
    [[nodiscard]] QString callerAvatar() const;
    [[nodiscard]] bool isAudio() const;

Q_SIGNALS:
    void changed();

private:
    // Closes the panel and reports how.
    void _finish(const QString &kind);

    ClockTimer *_ringTimer = nullptr;
    QVariantMap _body;
};

// Emits the event sequences a test asks for.
class FakeIncomingCallSource final : public IncomingCallSource
{
    Q_OBJECT
public:
    using IncomingCallSource::IncomingCallSource;
    void emitEvent(const QString &kind, const QVariantMap &body) { Q_EMIT callEvent(kind, body); }
};

} // namespace tovana
