/*
 * Registers six routes when it is constructed, and answers each from public fields that tests read
 * and change. The handlers look at those fields on every request, so a change takes effect from
 * the next one. A photo passes through three of the routes: one reserves an id, the storage route
 * fills in its bytes, and the save route records the request body. Every route except storage
 * checks the caller before it does anything but count.
 */
#include "routes_in_call.h"

#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace tovana::standin {

InCallArea::InCallArea(StandinBackend &backend)
    : _backend(backend)
{
    const QStringList starters = {u"What made you smile today?"_s, u"Which place would you love to show a friend?"_s,
                                  u"What is a small thing that makes your week better?"_s};
    for (int i = 0; i < starters.size(); ++i) {
        icebreakerQuestions.append(QJsonObject{{u"id"_s, u"standin_"_s + QString::number(i + 1)},
                                               {u"category"_s, u"Warm-up"_s},
                                               {u"question"_s, starters.at(i)},
                                               {u"depth"_s, 1},
                                               {u"featured"_s, false}});
    }

    _backend.http().route("GET", u"/auth/icebreaker/questions"_s, [this](const Request &r) {
        // Counted before authorization, so refused and deliberately failed requests count too.
        ++icebreakerRequests;
        Response rejection;
        if (!_backend.authorize(r, &rejection))
            return rejection;
        if (icebreakerFailStatus != 0)
            return Response::error(icebreakerFailStatus, u"Questions are not available"_s);
        bool ok = false;
        // A missing or non-numeric limit leaves ok false and every question is sent. With limit=2
        // the first two go out; 0 or a negative number gives an empty list.
        const int limit = r.query.queryItemValue(u"limit"_s).toInt(&ok);
        QJsonArray questions;
        for (const auto &q : std::as_const(icebreakerQuestions)) {
            if (ok && questions.size() >= limit)
                break;
            questions.append(q);
        }
        return Response::json(QJsonObject{{u"questions"_s, questions}});
    });

    _backend.http().route("POST", u"/video/photo/upload-url"_s, [this](const Request &r) {
        Response rejection;
        if (!_backend.authorize(r, &rejection))
            return rejection;
        if (uploadUrlFailStatus != 0)
            return Response::error(uploadUrlFailStatus, u"Uploads are not available"_s);
        const QJsonObject body = r.jsonBody();
        if (!body.value(u"room_id"_s).isString() || body.value(u"format"_s).toString() != u"png"_s)
            return Response::error(400, u"room_id and format png are required"_s);
        // Both containers only grow in these handlers, so numbers never repeat but may skip: the
        // first id is photo-1, and once that photo is saved the next is 1 + 1 + 1, photo-3.
        // Removing entries from either could hand out an id again.
        const QString photoId = u"photo-"_s + QString::number(photos.size() + savedPhotos.size() + 1);
        // The empty entry is what lets the storage route accept this id.
        photos.insert(photoId, QByteArray());
        return Response::json(QJsonObject{{u"upload_url"_s, _backend.origin() + u"/photo-storage/"_s + photoId},
                                          {u"photo_id"_s, photoId}});
    });

    _backend.http().route("PUT", u"/photo-storage/{id}"_s, [this](const Request &r) {
        // Like object storage: the address is the credential.
        if (!r.header("authorization").isEmpty())
            return Response::error(400, u"Only one auth mechanism allowed"_s);
        const QString photoId = r.path.section(u'/', -1);
        if (!photos.contains(photoId))
            return Response::error(403, u"Unknown upload address"_s);
        // The id stays known after an upload, so a second PUT replaces the bytes.
        photos.insert(photoId, r.body);
        return Response::text(QByteArray(), 200, "text/plain");
    });

    _backend.http().route("POST", u"/coach/getTip"_s, [this](const Request &r) {
        Response rejection;
        if (!_backend.authorize(r, &rejection))
            return rejection;
        tipRequests.append(r.jsonBody());
        // With no tip set, the answer leaves the "tip" key out instead of sending it empty.
        if (coachTip.isEmpty())
            return Response::json(QJsonObject{});
        return Response::json(QJsonObject{{u"tip"_s, coachTip}});
    });

    _backend.http().route("POST", u"/coach/event"_s, [this](const Request &r) {
        Response rejection;
        if (!_backend.authorize(r, &rejection))
            return rejection;
        coachEvents.append(r.jsonBody());
        return Response::json(QJsonObject{{u"ok"_s, true}});
    });

    _backend.http().route("POST", u"/video/photo/save"_s, [this](const Request &r) {
        Response rejection;
        if (!_backend.authorize(r, &rejection))
            return rejection;
        savedPhotos.append(r.jsonBody());
        return Response::json(QJsonObject{{u"saved"_s, true}});
    });
}

} // namespace tovana::standin
