#pragma once

#include "standin_backend.h"

#include <QHash>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace tovana::standin {

// Calls between people: initiate (rings the callee over their messaging
// socket), status, answer (a direct room of the rooms area, with meeting
// credentials for its relay), decline, cancel, and the backend's own time-out
// of a call nobody answered. Only the call's two people reach it; only the
// callee answers or declines, only the caller cancels, and only a ringing
// call changes.
//
// Sam, the scripted partner, takes the calls made to him: after
// kSamReplyDelayMs he answers or declines (by default one call each way in
// turn, starting with an answer). He calls back when someone sends him a
// message that starts with "call me" ("call me audio" for an audio call).
class CallsArea : public RouteArea
{
public:
    enum class SamReply { Answer, Decline, Ignore, Alternate };

    struct Call
    {
        QString callId;
        QString callerId;
        QString calleeId;
        QString callType;
        QString status = QStringLiteral("ringing"); // ringing, answered, declined, cancelled, timed_out
        QString roomId;
        qint64 createdAtMs = 0;
    };

    static constexpr qint64 kSamReplyDelayMs = 3'000;
    static constexpr qint64 kSamCallDelayMs = 2'000;
    // A caller starts at most kCallsPerWindow calls in any kCallWindowMs.
    static constexpr int kCallsPerWindow = 10;
    static constexpr qint64 kCallWindowMs = 60'000;

    explicit CallsArea(StandinBackend &backend);

    // A ringing call from one person to another, rung over the socket; its id.
    QString ring(const QString &callerId, const QString &calleeId, const QString &callType);
    [[nodiscard]] const Call *call(const QString &callId) const;
    // Whether the caller may ring the callee: they are friends, they met in
    // a one-to-one call, or the callee has written in a conversation of
    // theirs. Anyone may open a conversation with anyone, so an empty one,
    // or one only the caller wrote in, is a request the callee has not
    // taken up yet.
    [[nodiscard]] bool mayRing(const QString &callerId, const QString &calleeId) const;
    // Sam calls that person (after kSamCallDelayMs).
    void samCalls(const QString &calleeId, const QString &callType);

    QHash<QString, Call> calls;
    SamReply samReply = SamReply::Alternate;
    // A call nobody answered times out here (tests shorten it).
    qint64 ringTimeoutMs = 60'000;
    // The next answers: the status reply names no room (a backend fault).
    bool answerWithoutRoom = false;
    // The next statuses answer with this code instead (0: as usual).
    int statusFailure = 0;
    // How often each call's status was asked, and the cancels and declines.
    QHash<QString, int> statusReads;
    QList<QString> cancels;
    QList<QString> declines;

private:
    void _push(const QString &userId, const QString &event, const Call &call);
    void _finish(Call &call, const QString &status);
    void _answer(Call &call);
    void _samTakes(const QString &callId);
    [[nodiscard]] QJsonObject _credentialsFor(const Call &call, const QString &userId);

    StandinBackend &_backend;
    bool _samAnswersNext = true;
    QHash<QString, QList<qint64>> _recentCalls; // caller -> when their recent calls started
};

} // namespace tovana::standin
