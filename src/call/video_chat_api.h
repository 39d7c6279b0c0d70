#pragma once

#include "chime_credentials.h"
#include "video_room.h"

#include "foundation/signed_in_request.h"
#include "matchmaking/matchmaking_api.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <QCoroTask>

#include <optional>

namespace tovana {

class Clock;
class ToastHub;
struct HttpResponse;

// The client of the backend's video endpoints: the matchmaking queue, match
// answers and previews, rooms and sessions. It keeps no state; every call
// takes the caller's bearer token, sends one attempt without a time limit of
// its own, asks the connectivity probe first (all but the connection count)
// and never raises: a failure is an empty result, false or an empty list.
class VideoChatApi : public MatchmakingApi, public MatchAnswerApi
{
public:
    // Failures are toasted to `toasts` while it lives (to nobody once it has
    // gone), else to the current root's hub; the one wait runs on `clock`,
    // else on the current root's.
    explicit VideoChatApi(ToastHub *toasts = nullptr, Clock *clock = nullptr);

    // Matchmaking.
    QCoro::Task<std::optional<MatchmakingStatus>> joinMatchmaking(MatchmakingJoinRequest request) override;
    QCoro::Task<std::optional<MatchmakingStatus>> getMatchmakingStatus(QString token) override;
    QCoro::Task<bool> leaveMatchmaking(std::optional<QString> queueSessionId, QString reason, QString token) override;
    QCoro::Task<std::optional<QJsonObject>> respondToMatch(
        QString response, QString roomId, QString token, std::optional<QString> idempotencyKey = std::nullopt) override;
    QCoro::Task<std::optional<QJsonObject>> matchPreviewStatus(QString roomId, QString token) override;
    QCoro::Task<std::optional<QJsonObject>> peepSubscribe(QString roomId, QString token) override;
    QCoro::Task<std::optional<QDateTime>> matchOfferedAt(QString roomId, QString token) override;
    QCoro::Task<std::optional<qint64>> getSuccessfulConnectionCount(QString token) override;

    // Rooms and sessions.
    QCoro::Task<std::optional<ChimeCredentials>> joinRoom(QString roomId, QString token);
    QCoro::Task<bool> leaveRoom(QString roomId, QString token);
    QCoro::Task<std::optional<QJsonObject>> endSession(qint64 durationSeconds, QString roomId, QString token);
    QCoro::Task<QList<VideoRoom>> searchRooms(QString query, QString token);
    // The person's past rooms, newest first as the backend orders them; none
    // on any failure, which is not the same as no rooms. A person waits on
    // the list: one attempt of at most kHistoryTimeoutMs.
    static constexpr qint64 kHistoryTimeoutMs = 10'000;
    QCoro::Task<std::optional<QList<VideoRoom>>> getVideoHistory(QString token);
    // One room's details; none for an unknown room, an id that is no single
    // path segment or any failure.
    QCoro::Task<std::optional<VideoRoom>> getRoomDetails(QString roomId, QString token);
    // A new public group room under the name. The only one of the three that
    // tells the person about a failure (a toast); none then.
    QCoro::Task<std::optional<VideoRoom>> createRoom(QString roomName, QString token);

    // The same calls for the signed-in person, with the stored token; without
    // one nothing is sent and the reply says so.
    QCoro::Task<SignedInReply<QList<VideoRoom>>> searchRooms(QString query);
    QCoro::Task<SignedInReply<std::optional<QList<VideoRoom>>>> getVideoHistory();
    QCoro::Task<SignedInReply<std::optional<VideoRoom>>> createRoom(QString roomName);

    // The join body for the given filters, keys in the order they are sent.
    [[nodiscard]] static QByteArray joinBody(const MatchmakingJoinRequest &request);
    // The creation body for a name, keys in the order they are sent.
    [[nodiscard]] static QByteArray createRoomBody(const QString &roomName);
    // What a match answer's status and body become.
    [[nodiscard]] static std::optional<QJsonObject> respondResult(int status, const QByteArray &body);
    // What a join answer's status and body become.
    [[nodiscard]] static std::optional<MatchmakingStatus> joinResult(int status, const QByteArray &body);

private:
    // timeoutMs <= 0: no limit of our own.
    QCoro::Task<HttpResponse> _send(QByteArray method, QUrl url, QString token, std::optional<QByteArray> body,
                                    qint64 timeoutMs = 0);
    void _toast(const QString &message) const;

    // The hub handed in, held guarded: a client may outlive the root whose
    // hub it was given, and then tells nobody. Without one, the current
    // root's at the time of the toast.
    QPointer<ToastHub> _toasts;
    bool _toastsGiven;
    // The clock handed in; without one, the current root's at each use.
    Clock *_clock;
    // Tells a coroutine that resumes after this object went.
    QObject _context;
};

} // namespace tovana
