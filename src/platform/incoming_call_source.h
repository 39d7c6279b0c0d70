#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

namespace tovana {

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

// Emits the event sequences a test asks for.
class FakeIncomingCallSource final : public IncomingCallSource
{
    Q_OBJECT
public:
    using IncomingCallSource::IncomingCallSource;
    void emitEvent(const QString &kind, const QVariantMap &body) { Q_EMIT callEvent(kind, body); }
};

} // namespace tovana
