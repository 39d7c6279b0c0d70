/*
 * Checks the shape of a version query and answers with the area's current version fields, read at
 * each request. It compares no versions itself: the client's own version is required and recorded
 * but does not alter the answer.
 */
#include "routes_update_check.h"

#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace tovana::standin {

UpdateCheckArea::UpdateCheckArea(StandinBackend &backend)
    : _backend(backend)
{
    _backend.http().route("POST", u"/checkAppVersion"_s, [this](const Request &r) {
        QJsonParseError parseError;
        const auto doc = QJsonDocument::fromJson(r.body, &parseError);
        if (parseError.error != QJsonParseError::NoError || !doc.isObject())
            return Response::error(400, u"Body must be a JSON object"_s);
        const auto body = doc.object();
        for (const auto &key : {u"platform"_s, u"current_version"_s, u"build_number"_s, u"package_name"_s}) {
            if (!body.value(key).isString())
                return Response::error(400, key + u" is required"_s);
        }
        // Kept only once all four fields have proved to be strings, so a refused body leaves the
        // previous one in place.
        lastRequest = body;
        return Response::json(QJsonObject{
            {u"latest_version"_s, latestVersion},
            {u"minimum_version"_s, minimumVersion},
            {u"force_update"_s, forceUpdate},
            {u"update_message"_s, updateMessage},
            {u"release_notes"_s, releaseNotes},
        });
    });
}

} // namespace tovana::standin
