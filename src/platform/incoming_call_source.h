#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <optional>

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
//
// The source keeps what its events said of each call, and every reader of a
// call (the panel that shows it, the service that answers it) reads it here,
// so they cannot name different callers: the first event that carried the
// caller's name gives the name and picture, the first that carried a type
// gives the type, and later events change neither.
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

    // What the events said of one call.
    struct Caller
    {
        QString name;   // empty while no event named the caller
        QString avatar; // the picture given with the name, may be empty
        std::optional<QString> callType;
    };

    using QObject::QObject;
    ~IncomingCallSource() override = default;

    // The body of one call, as the events carry it.
    [[nodiscard]] static QVariantMap body(const QString &callId, const QString &callerName, const QString &avatar,
                                          const QString &callType);

    [[nodiscard]] Caller caller(const QString &callId) const { return _callers.value(callId); }
    // That call's details, forgotten here: a call that was answered needs
    // them no more.
    Caller takeCaller(const QString &callId) { return _callers.take(callId); }

Q_SIGNALS:
    // Sent through report(), which notes the body first.
    void callEvent(const QString &kind, const QVariantMap &body);

protected:
    // Keeps what the body says of its call that no event said before.
    void note(const QVariantMap &body);
    // Notes the body, then tells the listeners.
    void report(const QString &kind, const QVariantMap &body);
    // The body of that call as the events told it.
    [[nodiscard]] QVariantMap bodyOf(const QString &callId) const;

private:
    QHash<QString, Caller> _callers;
};

// Emits the event sequences a test asks for.
class FakeIncomingCallSource final : public IncomingCallSource
{
    Q_OBJECT
public:
    using IncomingCallSource::IncomingCallSource;
    void emitEvent(const QString &kind, const QVariantMap &body) { report(kind, body); }
};

} // namespace tovana
