#pragma once

#include "foundation/api_error.h"
#include "foundation/signed_in_request.h"

#include <QJsonObject>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace tovana {

class AppServices;

// The backend's word on one call between people.
struct CallStatusResponse
{
    QString status;
    std::optional<QString> roomId;

    [[nodiscard]] bool isAnswered() const { return status == QLatin1String("answered"); }
    [[nodiscard]] bool isDeclined() const { return status == QLatin1String("declined"); }
    [[nodiscard]] bool isCancelled() const { return status == QLatin1String("cancelled"); }
    [[nodiscard]] bool isTimedOut() const { return status == QLatin1String("timed_out"); }
    // Answered, declined, cancelled or timed out; any other status still rings.
    [[nodiscard]] bool isTerminal() const { return isAnswered() || isDeclined() || isCancelled() || isTimedOut(); }

    // Needs "call_id" and "status" as texts; "room_id" text or null;
    // "chime_credentials" null or meeting credentials. None otherwise.
    [[nodiscard]] static std::optional<CallStatusResponse> fromJson(const QJsonObject &json);
};

// An answered call: the room both people meet in.
struct CallAnswerResponse
{
    QString roomId;

    // Needs "call_id" and "room_id" as texts and "chime_credentials" as
    // meeting credentials. None otherwise.
    [[nodiscard]] static std::optional<CallAnswerResponse> fromJson(const QJsonObject &json);
};

// The backend client of calls between people: starts a call, reads its
// status, answers, declines and cancels it. Stateless and never raises:
// every failure (no network, a status outside the operation's table, a
// reply of the wrong shape, a transport error) is the empty result. Each
// request goes once, with the content type and the caller's bearer token and
// no time limit. Without a network, initiate and answer show "No Internet
// Connection"; the others stay silent. A refused initiate (403) shows
// kNotReachableText. A call id that is not one path segment is never sent.
//
// Log lines ("[CallAPI]") name the operation, the call or callee id and the
// status code; never a reply body (answers carry meeting credentials) nor
// the token.
class CallApiService
{
public:
    static inline const QString kVideo = QStringLiteral("video");
    static inline const QString kAudio = QStringLiteral("audio");

    // Which answers count: initiate takes a created call too; the others only 200.
    static constexpr StatusTable kInitiateAnswers{200, 201};
    static constexpr StatusTable kCallAnswers = kOnlyOk;
    // A call refused because the callee has not taken up a conversation
    // with the caller (nor are they friends or met in a call).
    static inline const QString kNotReachableText = QStringLiteral(
        "You can call someone once they have written back to you, or when you are friends");

    explicit CallApiService(AppServices &services);

    // The reply object (its "call_id" is the caller's to read).
    QCoro::Task<std::optional<QJsonObject>> initiateCall(QString callType, QString calleeUserId, QString token);
    QCoro::Task<std::optional<CallStatusResponse>> getCallStatus(QString callId, QString token);
    QCoro::Task<std::optional<CallAnswerResponse>> answerCall(QString callId, QString token);
    QCoro::Task<bool> declineCall(QString callId, QString token);
    QCoro::Task<bool> cancelCall(QString callId, QString token);

    // The same calls for the signed-in person, with the stored token; without
    // one nothing is sent and the reply says so.
    QCoro::Task<SignedInReply<std::optional<QJsonObject>>> initiateCall(QString callType, QString calleeUserId);
    QCoro::Task<SignedInReply<std::optional<CallStatusResponse>>> getCallStatus(QString callId);
    QCoro::Task<SignedInReply<std::optional<CallAnswerResponse>>> answerCall(QString callId);
    QCoro::Task<SignedInReply<bool>> declineCall(QString callId);
    QCoro::Task<SignedInReply<bool>> cancelCall(QString callId);

private:
    enum class Offline { Toast, Silent };
    // The reply object of an accepted answer; none on any failure.
    QCoro::Task<std::optional<QJsonObject>> _send(QString operation, QString logId, QByteArray method, QString path,
                                                  std::optional<QJsonObject> body, QString token, StatusTable accepted,
                                                  Offline offline, bool readsBody = true, QString refusedText = {});

    AppServices &_services;
    // Tells a coroutine that resumes after this object went.
    QObject _context;
};

} // namespace tovana
