/*
 * Keeps highlight clips in memory and serves the feed, a room's clips, the actions on one clip and
 * the video bytes. Clips live in a hash by id while a separate list holds their order, and addClip
 * fills both together. The action routes share one lookup that authorizes the caller, hides clips
 * they may not know of and applies scripted refusals before a handler changes anything. Whether a
 * clip is public is worked out from its record on each request, so a consent answer takes effect
 * in the feed and the media route at once.
 */
#include "routes_clips.h"

#include "record_values.h"

#include "platform/clock.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace tovana::standin {

namespace {
// What follows the prefix is an index into the order list: "clips-after-20" resumes at the clip
// with index 20.
const QString kCursorPrefix = u"clips-after-"_s;
const QString kClipMediaSuffix = u".mp4"_s;
const QJsonValue kSeedNames[] = {QJsonValue(u"river"_s), QJsonValue(), QJsonValue(u"maya_k"_s), QJsonValue(u"theo"_s)};
const QString kSeedCategories[] = {u"funny"_s, u"deep"_s, u"wholesome"_s};

// Reads an embedded video once and keeps its bytes for the life of the process. A file that cannot
// be opened is cached as empty bytes and not tried again. The cache has no lock, so calls have to
// come from one thread.
QByteArray clipMediaBytes(const QString &file)
{
    static QHash<QString, QByteArray> cache;
    auto it = cache.find(file);
    if (it == cache.end()) {
        QFile resource(u":/standin/media/"_s + file);
        it = cache.insert(file, resource.open(QIODevice::ReadOnly) ? resource.readAll() : QByteArray());
    }
    return *it;
}
} // namespace

const QStringList ClipsArea::kMediaFiles{u"clip-pattern-1.mp4"_s, u"clip-pattern-2.mp4"_s, u"clip-pattern-3.mp4"_s};

ClipsArea::ClipsArea(StandinBackend &backend)
    : _backend(backend)
{
    // A feed of a few pages, partly from calls of the demo account.
    const auto demo = backend.demo().userId;
    const auto partner = backend.second().userId;
    // Every third clip belongs to the demo account, and three clips in a row share a room: i = 0,
    // 1 and 2 go to room-demo-0. Because addClip puts new clips in front, "A good moment #45"
    // heads the feed.
    for (int i = 0; i < 45; ++i) {
        const bool own = i % 3 == 0;
        const auto id = addClip(u"room-demo-%1"_s.arg(i / 3), own ? demo : newId(), own ? partner : newId(),
                                u"A good moment #%1"_s.arg(i + 1));
        // Both people agreed: the feed shows only such clips.
        auto &clip = clips[id];
        // The reference into the hash is used only within this pass, since the next addClip
        // inserts and may move the entries.
        clip.consent.insert(clip.record.value(u"creator_user_id"_s).toString(), true);
        clip.consent.insert(clip.record.value(u"partner_user_id"_s).toString(), true);
        // The consent table and this status are separate values. The feed goes by the status, so
        // filling the table alone would not make the clip public.
        clip.record.insert(u"consent_status"_s, u"approved"_s);
        // The seeded videos last four seconds; some creators go unnamed.
        clip.record.insert(u"duration_s"_s, 4.0);
        // The null entry in the names becomes a JSON null here, and taking the next entry for the
        // partner keeps the two names different. For i = 1 the creator is null and the partner
        // "maya_k".
        clip.record.insert(u"creator_name"_s, own ? QJsonValue(backend.demo().handle) : QJsonValue(kSeedNames[i % 4]));
        clip.record.insert(u"partner_name"_s, own ? QJsonValue(u"friend"_s) : QJsonValue(kSeedNames[(i + 1) % 4]));
        // Spreads the counts over 0 to 24999 and gives the same numbers on each run: i = 3 gives
        // 23757 and i = 4 gives 6676.
        clip.record.insert(u"view_count"_s, (i * 7919) % 25000);
        clip.record.insert(u"category"_s, kSeedCategories[i % 3]);
    }

    auto &http = _backend.http();

    // A clip's video, as storage serves it: no token, the file whole. A
    // clip not yet public needs the key of the address its people got.
    http.route("GET", u"/media/clips/{file}"_s, [this](const Request &r) {
        const auto file = r.params.value(u"file"_s);
        // A name without the suffix turns into an empty id, which the lookup below answers with
        // 404.
        const auto id = file.endsWith(kClipMediaSuffix) ? file.chopped(kClipMediaSuffix.size()) : QString();
        const auto it = clips.constFind(id);
        if (it == clips.cend() || it->mediaFile.isEmpty())
            return Response::error(404, u"No such file"_s);
        // A wrong key gets the same answer as a missing file, so the reply does not reveal that
        // such a clip exists. For a public clip the key is not looked at.
        if (!isPublic(*it) && r.query.queryItemValue(u"key"_s) != it->mediaKey)
            return Response::error(404, u"No such file"_s);
        // Counted after both checks, so refused requests leave the number alone.
        ++mediaRequests[id];
        return Response::text(clipMediaBytes(it->mediaFile), 200, "video/mp4");
    });

    http.route("GET", u"/video/clips/feed/v2"_s, [this](const Request &r) {
        Response rejection;
        const auto who = _backend.authorize(r, &rejection);
        if (!who)
            return rejection;
        bool ok = false;
        const int limit = r.query.queryItemValue(u"limit"_s).toInt(&ok);
        // The limit is required: when it is missing, toInt fails and the request is refused just
        // like one for 0 or 51.
        if (!ok || limit <= 0 || limit > 50)
            return Response::error(400, u"limit must be between 1 and 50"_s);
        int start = 0;
        const auto cursor = r.query.queryItemValue(u"next_token"_s, QUrl::FullyDecoded);
        if (!cursor.isEmpty()) {
            if (!cursor.startsWith(kCursorPrefix))
                return Response::error(400, u"Invalid next_token"_s);
            start = cursor.mid(kCursorPrefix.size()).toInt(&ok);
            if (!ok || start < 0)
                return Response::error(400, u"Invalid next_token"_s);
        }
        QJsonArray page;
        // The index also moves past clips that are left out, while the page size counts only those
        // added. With limit 2 and the clip at index 1 hidden, the page holds clips 0 and 2 and the
        // next cursor is "clips-after-3".
        int index = start;
        for (; index < order.size() && page.size() < limit; ++index) {
            const auto &clip = clips[order[index]];
            const auto creator = clip.record.value(u"creator_user_id"_s).toString();
            // A clip one of its two people has not agreed to (or declined) is
            // never public.
            if (clip.record.value(u"consent_status"_s).toString() != u"approved"_s
                || clip.record.value(u"feed_status"_s).toString() != u"published"_s)
                continue;
            if (notInterested.value(who->userId).contains(order[index])
                || hiddenCreators.value(who->userId).contains(creator))
                continue;
            auto item = clipFor(clip, who->userId);
            // Made anew for each item of each answer, so the same clip shown twice carries two
            // different impression ids.
            item.insert(u"impression_id"_s, newId());
            page.append(item);
        }
        QJsonObject out{{u"clips"_s, page}, {u"algorithm"_s, u"recent"_s}};
        // A null token marks the end of the list. A token can still lead to an empty page, when
        // the clips after it are all filtered out for this caller.
        out.insert(u"next_token"_s,
                   index < order.size() ? QJsonValue(kCursorPrefix + QString::number(index)) : QJsonValue());
        return Response::json(out);
    });

    http.route("GET", u"/video/clips/room/{roomId}"_s, [this](const Request &r) {
        Response rejection;
        const auto who = _backend.authorize(r, &rejection);
        if (!who)
            return rejection;
        const auto roomId = r.params.value(u"roomId"_s);
        const qint64 now = Clock::instance().nowMs();
        QJsonArray found;
        for (const auto &id : std::as_const(order)) {
            auto &clip = clips[id];
            if (clip.record.value(u"room_id"_s).toString() == roomId && clip.renderDelayMs > 0) {
                // The first request for the room starts the clock, whether or not the caller takes
                // part in the clip. With a delay of 25000 ms, a clip first asked for at 1000 turns
                // "completed" on the first request at 26000 or later. No timer runs: the status
                // changes only when the room is read.
                if (!clip.firstAskedAtMs)
                    clip.firstAskedAtMs = now;
                if (now - *clip.firstAskedAtMs >= clip.renderDelayMs)
                    clip.record.insert(u"render_status"_s, u"completed"_s);
            }
            // Someone who is in none of the room's clips gets an empty list, not a refusal.
            if (clip.record.value(u"room_id"_s).toString() == roomId && isParticipant(clip, who->userId))
                found.append(clipFor(clip, who->userId));
        }
        return Response::json(QJsonObject{{u"clips"_s, found}});
    });

    // The routes on one clip: a missing clip is 404; consent and export
    // belong to the clip's two participants.
    const auto onClip = [this](const Request &r, Response *refusal, bool ownOnly) -> std::pair<QString, Clip *> {
        // Returns the caller's id and a pointer to the stored clip, or a null pointer with the
        // answer in refusal. The pointer leads into the hash, so a handler must finish with it
        // before a clip is added.
        const auto who = _backend.authorize(r, refusal);
        if (!who)
            return {{}, nullptr};
        auto it = clips.find(r.params.value(u"clipId"_s));
        // A clip not yet public does not exist for anyone but its people.
        if (it == clips.end() || (!isPublic(*it) && !isParticipant(*it, who->userId))) {
            *refusal = Response::error(404, u"Clip not found"_s);
            return {{}, nullptr};
        }
        // The last part of the path names the action, so listing "like" in refusedActions stops
        // both the POST and the DELETE on that address.
        const auto action = r.path.section(u'/', -1);
        if (refusedActions.contains(action)) {
            *refusal = Response::error(503, u"Try again later"_s);
            return {{}, nullptr};
        }
        // Reached only for public clips when the caller is a stranger, because the lookup above
        // has already answered 404 for the others.
        if (ownOnly && !isParticipant(*it, who->userId)) {
            *refusal = Response::error(403, u"Only the people in this clip can do that"_s);
            return {{}, nullptr};
        }
        return {who->userId, &it.value()};
    };

    http.route("POST", u"/video/clips/{clipId}/impression"_s, [this, onClip](const Request &r) {
        Response refusal;
        const auto [userId, clip] = onClip(r, &refusal, false);
        if (!clip)
            return refusal;
        auto body = r.jsonBody();
        if (!body.value(u"creator_user_id"_s).isString())
            return Response::error(400, u"creator_user_id is required"_s);
        // An id made here goes into the answer only, while the stored body keeps what the client
        // sent.
        const auto impression = body.value(u"impression_id"_s).isString() ? body.value(u"impression_id"_s).toString()
                                                                          : newId();
        // The path and the authorized caller overwrite any clip_id or user_id the body claims.
        body.insert(u"clip_id"_s, r.params.value(u"clipId"_s));
        body.insert(u"user_id"_s, userId);
        impressions.append(body);
        return Response::json(QJsonObject{{u"recorded"_s, true}, {u"impression_id"_s, impression}});
    });

    http.route("POST", u"/video/clips/{clipId}/view"_s, [this, onClip](const Request &r) {
        Response refusal;
        const auto [userId, clip] = onClip(r, &refusal, false);
        if (!clip)
            return refusal;
        auto body = r.jsonBody();
        const auto rate = body.value(u"completion_rate"_s);
        // Both values must be JSON numbers, and the ends 0 and 1 are allowed. The check stands
        // before the count is raised, so a refused body leaves view_count as it was.
        if (!body.value(u"watch_ms"_s).isDouble() || !rate.isDouble() || rate.toDouble() < 0 || rate.toDouble() > 1)
            return Response::error(400, u"watch_ms and a completion_rate from 0 to 1 are required"_s);
        // Repeated views by one person add up, unlike likes, which are kept as a set of user ids.
        clip->record.insert(u"view_count"_s, clip->record.value(u"view_count"_s).toInteger() + 1);
        body.insert(u"clip_id"_s, r.params.value(u"clipId"_s));
        body.insert(u"user_id"_s, userId);
        views.append(body);
        return Response::json(QJsonObject{{u"recorded"_s, true}});
    });

    http.route("POST", u"/video/clips/{clipId}/like"_s, [this, onClip](const Request &r) {
        Response refusal;
        const auto [userId, clip] = onClip(r, &refusal, false);
        if (!clip)
            return refusal;
        // Liking twice leaves one entry, so a repeated request returns the same count.
        clip->likedBy.insert(userId);
        return Response::json(QJsonObject{{u"liked"_s, true}, {u"like_count"_s, clip->likedBy.size()}});
    });

    http.route("DELETE", u"/video/clips/{clipId}/like"_s, [this, onClip](const Request &r) {
        Response refusal;
        const auto [userId, clip] = onClip(r, &refusal, false);
        if (!clip)
            return refusal;
        // Removing a like that was never given changes nothing and is answered as a success.
        clip->likedBy.remove(userId);
        return Response::json(QJsonObject{{u"liked"_s, false}, {u"like_count"_s, clip->likedBy.size()}});
    });

    http.route("POST", u"/video/clips/{clipId}/not-interested"_s, [this, onClip](const Request &r) {
        Response refusal;
        const auto [userId, clip] = onClip(r, &refusal, false);
        if (!clip)
            return refusal;
        // Takes the clip out of this caller's feed only. The room list does not consult this
        // table.
        notInterested[userId].insert(r.params.value(u"clipId"_s));
        return Response::json(QJsonObject{{u"success"_s, true}});
    });

    http.route("POST", u"/video/clips/{clipId}/hide-creator"_s, [this, onClip](const Request &r) {
        Response refusal;
        const auto [userId, clip] = onClip(r, &refusal, false);
        if (!clip)
            return refusal;
        // The creator comes from the stored clip, not from the request. From then on the caller's
        // feed leaves out every clip by that person.
        hiddenCreators[userId].insert(clip->record.value(u"creator_user_id"_s).toString());
        return Response::json(QJsonObject{{u"success"_s, true}});
    });

    http.route("POST", u"/video/clips/{clipId}/consent"_s, [this, onClip](const Request &r) {
        Response refusal;
        const auto [userId, clip] = onClip(r, &refusal, true);
        if (!clip)
            return refusal;
        const auto approved = r.jsonBody().value(u"approved"_s);
        // Only a JSON true or false passes. The text "true" or the number 1 is refused, so no
        // answer is taken by conversion.
        if (!approved.isBool())
            return Response::error(400, u"approved must be true or false"_s);
        // Only the person asked answers, and their answer decides: the
        // creator cannot approve their own clip for the partner.
        if (userId != clip->record.value(u"partner_user_id"_s).toString())
            return Response::error(403, u"Only the clip's partner can answer"_s);
        // The answer goes into the consent table and the status alike, so that they agree. A later
        // answer replaces an earlier one: declining after approving takes the clip out of the feed
        // again.
        clip->consent.insert(userId, approved.toBool());
        const auto status = approved.toBool() ? u"approved"_s : u"declined"_s;
        clip->record.insert(u"consent_status"_s, status);
        return Response::json(QJsonObject{{u"consent_status"_s, status}});
    });

    http.route("GET", u"/video/clips/{clipId}/export-url"_s, [this, onClip](const Request &r) {
        Response refusal;
        const auto [userId, clip] = onClip(r, &refusal, true);
        if (!clip)
            return refusal;
        return Response::json(QJsonObject{{u"export_url"_s, mediaAddress(r.params.value(u"clipId"_s), *clip)}});
    });
}

// Adds two clips with opposite roles to one room, and both are private, which keeps them out of
// the feed whatever their consent says.
void ClipsArea::seedSessionClips(const QString &roomId)
{
    const auto demo = _backend.demo().userId;
    const auto partner = _backend.second().userId;
    const auto rendering = addClip(roomId, demo, partner, u"When you both laughed about the rain"_s, u"rendering"_s);
    auto &ready = clips[rendering];
    // With a delay above zero, the room route turns the status to "completed" by itself. Left at
    // 0, the clip would stay "rendering".
    ready.renderDelayMs = kSeededRenderMs;
    ready.consent.insert(demo, true);
    ready.consent.insert(partner, true);
    ready.record.insert(u"consent_status"_s, u"approved"_s);
    ready.record.insert(u"feed_status"_s, u"private"_s);
    ready.record.insert(u"duration_s"_s, 4.0);
    ready.record.insert(u"category"_s, u"funny"_s);
    // The demo account is the partner here, which is the side the consent route accepts an answer
    // from. The status stays at addClip's "consent_pending". The insert may move hash entries, so
    // the earlier reference must not be used after this call.
    const auto asked = addClip(roomId, partner, demo, QString());
    auto &pending = clips[asked];
    pending.record.insert(u"feed_status"_s, u"private"_s);
    pending.record.insert(u"highlight_reason"_s, u"A story about a first concert"_s);
    pending.record.insert(u"duration_s"_s, 4.0);
    pending.record.insert(u"category"_s, u"deep"_s);
}

// Stores a clip as published but still waiting for consent, so it is not public until its
// consent_status becomes "approved". The fixed values, such as the 12.5 seconds, are defaults that
// the seeding code overwrites where it needs others.
QString ClipsArea::addClip(const QString &roomId, const QString &creatorUserId, const QString &partnerUserId,
                           const QString &caption, const QString &renderStatus)
{
    const auto id = u"clip-"_s + newId();
    Clip clip;
    clip.record = QJsonObject{
        {u"clip_id"_s, id},
        {u"room_id"_s, roomId},
        {u"creator_user_id"_s, creatorUserId},
        {u"partner_user_id"_s, partnerUserId},
        {u"creator_name"_s, QJsonValue()},
        {u"partner_name"_s, QJsonValue()},
        {u"video_url"_s, _backend.origin() + u"/media/clips/"_s + id + u".mp4"_s},
        {u"thumbnail_url"_s, QJsonValue()},
        {u"caption_text"_s, caption},
        {u"highlight_reason"_s, u"laughter"_s},
        {u"category"_s, u"funny"_s},
        {u"duration_s"_s, 12.5},
        {u"view_count"_s, 0},
        {u"consent_status"_s, u"consent_pending"_s},
        {u"feed_status"_s, u"published"_s},
        {u"render_status"_s, renderStatus},
        {u"created_at"_s,
         QDateTime::fromMSecsSinceEpoch(Clock::instance().nowMs(), Qt::UTC).toString(Qt::ISODateWithMs)},
    };
    // Goes by the number of clips before this one is inserted: the first three get the three files
    // in turn and the fourth starts again with the first.
    clip.mediaFile = kMediaFiles.at(clips.size() % kMediaFiles.size());
    clip.mediaKey = newId();
    // The id must enter both containers: the feed and the room list walk the order and then look
    // the clip up in the hash.
    order.prepend(id);
    clips.insert(id, clip);
    return id;
}

// Works on a copy, so what depends on the viewer, such as user_liked, never reaches the stored
// record. The video_url that addClip wrote is replaced by one carrying the media key.
QJsonObject ClipsArea::clipFor(const Clip &clip, const QString &userId) const
{
    auto item = clip.record;
    // The address is made when asked: seeded clips exist before the server
    // knows its port.
    if (!clip.mediaFile.isEmpty())
        item.insert(u"video_url"_s, mediaAddress(item.value(u"clip_id"_s).toString(), clip));
    item.insert(u"like_count"_s, clip.likedBy.size());
    item.insert(u"user_liked"_s, clip.likedBy.contains(userId));
    return item;
}

// Reads the two statuses in the record and not the consent table, so code that changes consent has
// to update consent_status too.
bool ClipsArea::isPublic(const Clip &clip)
{
    return clip.record.value(u"consent_status"_s).toString() == u"approved"_s
           && clip.record.value(u"feed_status"_s).toString() == u"published"_s;
}

// The file name built here is taken apart again by the media route, so the prefix, the suffix and
// the "key" parameter must match what that route reads.
QString ClipsArea::mediaAddress(const QString &clipId, const Clip &clip) const
{
    return _backend.origin() + u"/media/clips/"_s + clipId + kClipMediaSuffix + u"?key="_s + clip.mediaKey;
}

bool ClipsArea::isParticipant(const Clip &clip, const QString &userId)
{
    return clip.record.value(u"creator_user_id"_s).toString() == userId
           || clip.record.value(u"partner_user_id"_s).toString() == userId;
}

} // namespace tovana::standin
