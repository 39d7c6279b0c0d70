/*
 * Answers requests to read and save a person's response pace and to send feedback. Each handler
 * first hands out the next prepared answer from nextAnswers, a single queue for all three routes,
 * and only when it is empty authorizes and handles the request. The pace saved by PUT is what GET
 * reads back, and accepted feedback is kept as raw bodies.
 */
#include "routes_account.h"

#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace tovana::standin {

AccountArea::AccountArea(StandinBackend &backend)
    : _backend(backend)
{
    auto &http = _backend.http();

    http.route("GET", u"/user/preferences"_s, [this](const Request &r) {
        Response answer;
        // A prepared answer skips authorization and handling altogether, so in the routes below a
        // prepared success stores nothing.
        if (!nextAnswers.isEmpty()) {
            answer = nextAnswers.takeFirst();
        } else if (const auto who = _backend.authorize(r, &answer)) {
            // Someone who has saved no level gets the default, and reading does not store it.
            answer = Response::json(
                QJsonObject{{u"preferences"_s,
                             QJsonObject{{u"response_pace_level"_s, paceLevels.value(who->userId, kDefaultPace)}}}});
        }
        // The longer delay wins: an answer with 500 under an area delay of 200 keeps 500. Refusals
        // are delayed too.
        answer.delayMs = std::max(answer.delayMs, delayMs);
        return answer;
    });

    http.route("POST", u"/sendUserFeedback"_s, [this](const Request &r) {
        Response answer;
        if (!nextAnswers.isEmpty()) {
            answer = nextAnswers.takeFirst();
        } else if (const auto who = _backend.authorizeOwn(r, &answer)) {
            const auto body = r.jsonBody();
            const auto category = body.value(u"category"_s);
            const auto feedback = body.value(u"feedback"_s);
            const auto messageId = body.value(u"messageId"_s);
            // messageId may be null but not absent: a missing key reads as undefined, which is
            // neither text nor null, and gives 400. Feedback may be empty text; category may not.
            if (!category.isString() || category.toString().isEmpty() || !feedback.isString()
                || !(messageId.isString() || messageId.isNull())) {
                answer = Response::error(400, u"category, feedback and messageId are required"_s);
            } else {
                // Only accepted feedback is kept, byte for byte as it was sent.
                feedbackBodies.append(r.body);
                answer = Response::json(QJsonObject{{u"message"_s, u"Thank you for your feedback!"_s}});
            }
        }
        answer.delayMs = std::max(answer.delayMs, delayMs);
        return answer;
    });

    http.route("PUT", u"/user/preferences"_s, [this](const Request &r) {
        Response answer;
        if (!nextAnswers.isEmpty()) {
            answer = nextAnswers.takeFirst();
        } else if (const auto who = _backend.authorize(r, &answer)) {
            const auto value = r.jsonBody().value(u"response_pace_level"_s);
            const double level = value.toDouble(-1);
            if (!value.isDouble() || level != int(level) || level < 0 || level > 3) {
                answer = Response::error(400, u"response_pace_level must be a whole number from 0 to 3"_s);
            } else {
                // Replaces any earlier level of this person; a refused value leaves the earlier
                // one in place.
                paceLevels.insert(who->userId, int(level));
                answer = Response::json(
                    QJsonObject{{u"preferences"_s, QJsonObject{{u"response_pace_level"_s, int(level)}}}});
            }
        }
        answer.delayMs = std::max(answer.delayMs, delayMs);
        return answer;
    });
}

Response AccountArea::badGatewayPage()
{
    // An HTML body with status 502, unlike the JSON of the successful answers above.
    return Response::text("<html><head><title>502 Bad Gateway</title></head><body><h1>502 Bad Gateway</h1>"
                          "</body></html>",
                          502, "text/html");
}

} // namespace tovana::standin
