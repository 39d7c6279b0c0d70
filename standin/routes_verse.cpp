/*
 * Answers the personalised verse, its explanation and the feedback on it from the area's public
 * fields, which can be set beforehand and read afterwards. Each handler authorizes first and
 * returns a refusal untouched, so refused requests are not counted, recorded or held back by
 * delayMs. What passes leaves its trace in personalizedRequests, explainedIds or feedback before
 * the answer goes out.
 */
#include "routes_verse.h"

using namespace Qt::StringLiterals;

namespace tovana::standin {

VerseArea::VerseArea(StandinBackend &backend)
    : verse{{u"reference"_s, u"Isaiah 43:19"_s},
            {u"text"_s, u"See, I am doing a new thing! Now it springs up; do you not perceive it?"_s},
            {u"reason"_s, u"You mentioned wanting a fresh start"_s},
            {u"isPersonalized"_s, true},
            {u"verse_id"_s, u"v-isa-43-19"_s},
            {u"algorithm_version"_s, u"standin-1"_s},
            {u"context_confidence"_s, 0.8}}
    , _backend(backend)
{
    auto &http = _backend.http();

    http.route("GET", u"/verse/personalized"_s, [this](const Request &r) {
        Response rejection;
        if (!_backend.authorize(r, &rejection))
            return rejection;
        // Counted before the status is chosen, so a request answered with a personalizedStatus of
        // 503 still adds one.
        ++personalizedRequests;
        auto response = personalizedStatus == 200 ? Response::json(verse)
                                                  : Response::error(personalizedStatus, u"Verse unavailable"_s);
        response.delayMs = delayMs;
        return response;
    });

    http.route("GET", u"/verse/explain"_s, [this](const Request &r) {
        Response rejection;
        if (!_backend.authorize(r, &rejection))
            return rejection;
        const auto id = r.query.queryItemValue(u"verse_id"_s, QUrl::FullyDecoded);
        explainedIds.append(id);
        auto response = Response::json(QJsonObject{{u"explanation"_s, explanation}, {u"verse_id"_s, id}});
        response.delayMs = delayMs;
        return response;
    });

    http.route("POST", u"/verse/feedback"_s, [this](const Request &r) {
        Response rejection;
        if (!_backend.authorize(r, &rejection))
            return rejection;
        const auto body = r.jsonBody();
        const auto type = body.value(u"feedback_type"_s).toString();
        // Checked before the append: a body without a text verse_id, or with a type such as
        // "great", gets its 400 at once and leaves no entry in feedback.
        if (!body.value(u"verse_id"_s).isString() || (type != u"helpful"_s && type != u"not_for_me"_s))
            return Response::error(400, u"verse_id and feedback_type are required"_s);
        feedback.append(body);
        auto response = Response::json(QJsonObject{{u"success"_s, true}});
        response.delayMs = delayMs;
        return response;
    });
}

} // namespace tovana::standin
