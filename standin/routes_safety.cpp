/*
 * Answers reports about people, camera-frame checks, ban checks and feedback after a call, all
 * from state held in memory. Frame checks add up strikes and feedback remembers final submissions,
 * both under a "user|room" key, so each room is counted separately. Most handlers begin with
 * caller() and return its rejection unchanged; the ban check uses authenticate instead, so that a
 * suspended account gets its answer. Scripted answers, where set, replace the computed ones: for
 * frames after the caller is authorized, for ban checks before anyone is authenticated.
 */
#include "routes_safety.h"

#include "record_values.h"

#include <QJsonArray>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace tovana::standin {

namespace {

// The closed list of report types; matching is exact, so "Spam" is refused where "spam" passes.
const QSet<QString> &reportTypes()
{
    static const QSet<QString> types{
        u"harassment"_s,
        u"explicit_content"_s,
        u"hate_speech"_s,
        u"inappropriate"_s,
        u"sexual_content"_s,
        u"violence"_s,
        u"spam"_s,
        u"age_misrepresentation"_s,
        u"disrespectful"_s,
        u"made_uncomfortable"_s,
        u"contact_exchange"_s,
        u"other"_s,
    };
    return types;
}

} // namespace

// Gives no value when the request is refused; `rejection` then holds the answer, which the handler
// has to return as it stands.
std::optional<StandinBackend::Caller> SafetyArea::caller(const Request &request, Response *rejection) const
{
    return _backend.authorizeOwn(request, rejection);
}

SafetyArea::SafetyArea(StandinBackend &backend)
    : _backend(backend)
{
    auto &http = _backend.http();

    http.route("POST", u"/safety/report"_s, [this](const Request &r) {
        Response rejection;
        const auto who = caller(r, &rejection);
        if (!who)
            return rejection;
        const auto body = r.jsonBody();
        // Missing fields and fields that are not text become empty strings. Only the reported user
        // and the type are checked below, so room, description and session may be stored empty.
        Report report{who->userId,
                      body.value(u"reported_user_id"_s).toString(),
                      body.value(u"room_id"_s).toString(),
                      body.value(u"report_type"_s).toString(),
                      body.value(u"description"_s).toString(),
                      body.value(u"session_id"_s).toString()};
        if (report.reportedUserId.isEmpty())
            return Response::error(400, u"reported_user_id is required"_s);
        if (!reportTypes().contains(report.reportType))
            return Response::error(400, u"Unknown report_type"_s);
        if (report.reportedUserId == who->userId)
            return Response::error(400, u"You cannot report yourself"_s);
        // A duplicate is the same reporter, reported person and room. Type and description are not
        // compared, so a second report with another type still gets 409, and two reports without a
        // room count as the same room.
        for (const auto &earlier : std::as_const(reports)) {
            if (earlier.reporterId == report.reporterId && earlier.reportedUserId == report.reportedUserId
                && earlier.roomId == report.roomId)
                return Response::error(409, u"Report already exists"_s);
        }
        reports.append(report);
        // The id is made for the answer only; the stored report does not carry it.
        return Response::json(QJsonObject{{u"report_id"_s, QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                          {u"status"_s, u"received"_s}},
                              201);
    });

    http.route("POST", u"/safety/analyze-frame"_s, [this](const Request &r) {
        Response rejection;
        const auto who = caller(r, &rejection);
        if (!who)
            return rejection;
        // Comes after authorization, so a refused caller does not use up the scripted verdict. It
        // serves one request, whose body is not read and whose strikes stay as they were.
        if (nextFrameVerdict) {
            // The binding copies the pair, so status and verdict stay valid after the reset on the
            // next line.
            const auto [status, verdict] = *nextFrameVerdict;
            nextFrameVerdict.reset();
            return Response::json(verdict, status);
        }
        const auto body = r.jsonBody();
        const auto room = body.value(u"room_id"_s).toString();
        const auto frame = body.value(u"frame_base64"_s).toString().toLatin1();
        const auto decoded = QByteArray::fromBase64Encoding(frame, QByteArray::AbortOnBase64DecodingErrors);
        // The timestamp has to be a JSON number. Broken base64 and an empty frame are refused
        // here, before any strike is counted.
        if (room.isEmpty() || !body.value(u"timestamp"_s).isDouble() || !decoded || decoded.decoded.isEmpty())
            return Response::error(400, u"room_id, frame_base64 and timestamp are required"_s);

        const auto key = who->userId + u'|' + room;
        const bool violation = decoded.decoded.contains(kViolationMarker);
        // A frame without the marker keeps the count as it is; nothing here lowers it. Three
        // violations in one room give 1 and 2 (escalated, 5 seconds), then 3 (stop, 0 seconds,
        // ban).
        const int count = strikes.value(key) + (violation ? 1 : 0);
        strikes.insert(key, count);
        // The ban follows from the count, not from this frame: at 3 strikes a frame without the
        // marker still answers 403, with violation_detected false.
        const bool banned = count >= kMaxStrikes;
        const auto cadence = banned ? u"stop"_s : count > 0 ? u"escalated"_s : u"normal"_s;
        QJsonObject verdict{
            {u"safe"_s, !violation},
            {u"violation_detected"_s, violation},
            {u"strike_count"_s, count},
            {u"max_strikes"_s, kMaxStrikes},
            {u"recommended_cadence"_s, cadence},
            {u"cadence_seconds"_s, banned      ? 0
                                   : count > 0 ? 5
                                               : 15},
            {u"ban_applied"_s, banned},
            {u"elo_penalty_applied"_s, violation},
        };
        // These keys are present only when this very frame is a violation, so a client cannot rely
        // on a message in every 403.
        if (violation) {
            verdict.insert(u"violation_type"_s, u"explicit_content"_s);
            verdict.insert(u"confidence"_s, 0.97);
            verdict.insert(u"message"_s, banned ? u"Your account has been suspended for repeated violations."_s
                                                : u"Please keep your camera appropriate."_s);
        }
        return Response::json(verdict, banned ? 403 : 200);
    });

    // Answers for a suspended account too: the client has to learn why
    // everything else refuses it.
    http.route("GET", u"/safety/ban-status"_s, [this](const Request &r) {
        Response answer;
        // Scripted answers are used up in order, one per request, and need no token.
        if (!nextBanStatusAnswers.isEmpty()) {
            // If authentication fails, neither inner branch runs and `answer` keeps the refusal
            // written into it.
            answer = nextBanStatusAnswers.takeFirst();
        } else if (const auto who = _backend.authenticate(r, &answer)) {
            const auto device = QString::fromUtf8(r.header("x-device-id"));
            // The device is checked before the account, so a suspended account on a banned device
            // is told device_banned. Without the header this step is skipped.
            if (!device.isEmpty() && bannedDevices.contains(device)) {
                answer = Response::json(QJsonObject{{u"error"_s, u"device_banned"_s}}, 403);
            } else if (_backend.isSuspended(who->userId)) {
                answer = Response::json(_backend.suspensions.value(who->userId));
            } else {
                answer = Response::json(QJsonObject{{u"is_banned"_s, false},
                                                    {u"ban_type"_s, QJsonValue::Null},
                                                    {u"ban_reason"_s, QJsonValue::Null},
                                                    {u"ban_expires_at"_s, QJsonValue::Null},
                                                    {u"ban_message"_s, QJsonValue::Null},
                                                    {u"can_appeal"_s, true},
                                                    {u"is_device_banned"_s, false}});
            }
        }
        // The longer pause wins rather than the sum: a scripted 200 ms with a general 500 ms waits
        // 500. Refusals are delayed too.
        answer.delayMs = std::max(answer.delayMs, banStatusDelayMs);
        return answer;
    });

    http.route("POST", u"/video/session/feedback-v2"_s, [this](const Request &r) {
        Response rejection;
        const auto who = caller(r, &rejection);
        if (!who)
            return rejection;
        const auto body = r.jsonBody();
        // Concerns and details may be left out but must have the right type when present;
        // attributions are required. toInt() gives 0 for anything but a whole number, so a schema
        // version sent as the text "2" fails.
        const bool valid = !body.value(u"room_id"_s).toString().isEmpty()
                           && !body.value(u"partner_user_id"_s).toString().isEmpty()
                           && body.value(u"response"_s).isString() && isTextList(body.value(u"attributions"_s))
                           && (!body.contains(u"concerns"_s) || isTextList(body.value(u"concerns"_s)))
                           && (!body.contains(u"details"_s) || body.value(u"details"_s).isString())
                           && body.value(u"submission_stage"_s).isString() && body.value(u"is_final"_s).isBool()
                           && body.value(u"feedback_schema_version"_s).toInt() == 2;
        if (!valid)
            return Response::error(400, u"Malformed feedback"_s);
        const auto key = who->userId + u'|' + body.value(u"room_id"_s).toString();
        // Drafts are accepted in any number until a final one arrives; after that the room is
        // closed to this user, for drafts as well. Malformed bodies are refused earlier and cannot
        // close it.
        if (finalFeedback.contains(key))
            return Response::error(409, u"Feedback already submitted"_s);
        if (body.value(u"is_final"_s).toBool())
            finalFeedback.insert(key);
        feedback.append(body);
        return Response::json(QJsonObject{{u"feedback_id"_s, QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                          {u"status"_s, u"received"_s}},
                              201);
    });
}

} // namespace tovana::standin
