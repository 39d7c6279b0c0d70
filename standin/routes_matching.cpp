/*
 * Serves the signed-in user's matching signals and the heart text, with handlers that the
 * constructor registers on the backend's HTTP server. Reads and writes meet in signalsByUser,
 * keyed by the id that authorization yields, so a request never names the user it is about.
 */
#include "routes_matching.h"

using namespace Qt::StringLiterals;

namespace tovana::standin {

namespace {
// Both the list of keys a write may use and the list a read answers with, so a key added here is
// accepted and returned at once.
const QStringList kSignalKeys{u"vibe_preference"_s, u"life_stage"_s, u"faith_journey"_s, u"denomination"_s};
}

MatchingArea::MatchingArea(StandinBackend &backend)
    : _backend(backend)
{
    signalsByUser.insert(backend.demo().userId, QJsonObject{{u"vibe_preference"_s, u"deep_talk"_s},
                                                            {u"life_stage"_s, u"young_professional"_s},
                                                            {u"faith_journey"_s, QJsonValue::Null},
                                                            {u"denomination"_s, QJsonValue::Null}});
    auto &http = _backend.http();

    http.route("GET", u"/profile/onboarding-signals"_s, [this](const Request &r) {
        Response rejection;
        const auto who = _backend.authorize(r, &rejection);
        if (!who)
            return rejection;
        QJsonObject out;
        const auto stored = signalsByUser.value(who->userId);
        // All four keys are answered even for a user with no record; whatever is not a string
        // comes out as null.
        for (const auto &key : kSignalKeys)
            out.insert(key, stored.value(key).isString() ? stored.value(key) : QJsonValue(QJsonValue::Null));
        return Response::json(out);
    });

    http.route("POST", u"/profile/onboarding-signals"_s, [this](const Request &r) {
        Response rejection;
        const auto who = _backend.authorizeOwn(r, &rejection);
        if (!who)
            return rejection;
        const auto body = r.jsonBody();
        if (body.isEmpty())
            return Response::error(400, u"No signals given"_s);
        // The whole body is checked before anything is stored, so one bad key leaves the earlier
        // signals untouched. A null is refused too: a signal can be replaced here but not cleared.
        for (auto it = body.begin(); it != body.end(); ++it) {
            if (!kSignalKeys.contains(it.key()) || !it.value().isString() || it.value().toString().isEmpty())
                return Response::error(400, u"Unknown or empty signal: "_s + it.key());
        }
        // Only the given signals change; the others keep what the person said before.
        auto &stored = signalsByUser[who->userId];
        for (auto it = body.begin(); it != body.end(); ++it)
            stored.insert(it.key(), it.value());
        return Response::json(QJsonObject{{u"success"_s, true}});
    });

    http.route("GET", u"/heart"_s, [this](const Request &r) {
        Response rejection;
        if (!_backend.authorize(r, &rejection))
            return rejection;
        // Only a null heartText gives JSON null; an empty but non-null string is sent as "".
        return Response::json(
            QJsonObject{{u"text"_s, heartText.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(heartText)}});
    });
}

} // namespace tovana::standin
