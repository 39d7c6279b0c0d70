/*
 * Reads clips and feed pages from JSON and writes clips back. A page's fromJson() passes its list
 * to clipsFromJson(), which runs ClipItem::fromJson() on each element; the JsonRead helpers do the
 * typed reading. A FormatException is not caught on the way, so one unreadable clip fails the
 * whole page and callers have to handle it. A clip whose time of creation cannot be read is the
 * exception: it is kept with a substitute time.
 */
#include "clip_models.h"

#include "matchmaking/record_read.h"

#include "platform/clock.h"

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
// For fields where missing and empty mean the same; the optional fields call JsonRead::text()
// directly to keep the two apart.
QString textOrEmpty(const QJsonObject &json, const QString &key)
{
    return JsonRead::text(json, key).value_or(QString());
}

qint64 count(const QJsonObject &json, const QString &key)
{
    const auto value = JsonRead::number(json, key);
    if (!value)
        return 0;
    // A number that does not fit qint64 fails the parse instead of being stored as a wrong count,
    // while a missing one is simply 0.
    const auto whole = JsonRead::checkedInteger<qint64>(*value);
    if (!whole)
        throw FormatException(u"\"%1\" is out of range"_s.arg(key));
    return *whole;
}
} // namespace

ClipItem ClipItem::fromJson(const QJsonObject &json)
{
    ClipItem c;
    c.clipId = textOrEmpty(json, u"clip_id"_s);
    c.roomId = textOrEmpty(json, u"room_id"_s);
    c.creatorUserId = textOrEmpty(json, u"creator_user_id"_s);
    c.partnerUserId = textOrEmpty(json, u"partner_user_id"_s);
    // Names and addresses stay optional, since their users choose a fallback for a missing one,
    // such as "User" in the creator line.
    c.creatorName = JsonRead::text(json, u"creator_name"_s);
    c.partnerName = JsonRead::text(json, u"partner_name"_s);
    c.videoUrl = JsonRead::text(json, u"video_url"_s);
    c.thumbnailUrl = JsonRead::text(json, u"thumbnail_url"_s);
    c.captionText = textOrEmpty(json, u"caption_text"_s);
    c.highlightReason = textOrEmpty(json, u"highlight_reason"_s);
    c.category = textOrEmpty(json, u"category"_s);
    c.durationS = JsonRead::number(json, u"duration_s"_s).value_or(0);
    c.viewCount = count(json, u"view_count"_s);
    c.likeCount = count(json, u"like_count"_s);
    c.consentStatus = textOrEmpty(json, u"consent_status"_s);
    c.feedStatus = textOrEmpty(json, u"feed_status"_s);
    c.renderStatus = textOrEmpty(json, u"render_status"_s);
    // Any value is read through its text form; one that is no date-time
    // gives the time of parsing rather than losing the clip.
    const auto created = JsonRead::presentTextForm(json.value(u"created_at"_s));
    const auto time = created ? JsonRead::isoDateTime(*created) : QDateTime();
    // The substitute comes from the application's clock, so two parses of the same record can give
    // different times.
    c.createdAt = time.isValid() ? time : Clock::instance().now();
    c.userLiked = JsonRead::flag(json, u"user_liked"_s).value_or(false);
    c.impressionId = JsonRead::text(json, u"impression_id"_s);
    return c;
}

QJsonObject ClipItem::toJson() const
{
    // Uses the same keys as fromJson(). Missing names and addresses are written through orNull()
    // and keep their key, and the creation time goes out as ISO text even if it was substituted on
    // reading.
    QJsonObject json{{u"clip_id"_s, clipId},
                     {u"room_id"_s, roomId},
                     {u"creator_user_id"_s, creatorUserId},
                     {u"partner_user_id"_s, partnerUserId},
                     {u"creator_name"_s, JsonRead::orNull(creatorName)},
                     {u"partner_name"_s, JsonRead::orNull(partnerName)},
                     {u"video_url"_s, JsonRead::orNull(videoUrl)},
                     {u"thumbnail_url"_s, JsonRead::orNull(thumbnailUrl)},
                     {u"caption_text"_s, captionText},
                     {u"highlight_reason"_s, highlightReason},
                     {u"category"_s, category},
                     {u"duration_s"_s, durationS},
                     {u"view_count"_s, viewCount},
                     {u"like_count"_s, likeCount},
                     {u"consent_status"_s, consentStatus},
                     {u"feed_status"_s, feedStatus},
                     {u"render_status"_s, renderStatus},
                     {u"created_at"_s, JsonRead::isoText(createdAt)},
                     {u"user_liked"_s, userLiked}};
    // Unlike the other optional fields, a missing impression id leaves its key out altogether.
    if (impressionId)
        json.insert(u"impression_id"_s, *impressionId);
    return json;
}

ClipItem ClipItem::copyWith(std::optional<QString> consentStatus, std::optional<qint64> likeCount,
                            std::optional<bool> userLiked) const
{
    // The parameters hide the members of the same name, so the unchanged values come from this
    // copy. A given value is taken even if it is 0, false or empty, because only an absent
    // optional means no change.
    ClipItem copy = *this;
    if (consentStatus)
        copy.consentStatus = *consentStatus;
    if (likeCount)
        copy.likeCount = *likeCount;
    if (userLiked)
        copy.userLiked = *userLiked;
    return copy;
}

QList<ClipItem> clipsFromJson(const QJsonValue &value)
{
    // A reply without the key or with null is an empty list, whereas another kind of value, such
    // as an object or a text, fails.
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isArray())
        throw FormatException(u"\"clips\" is not a list"_s);
    QList<ClipItem> clips;
    for (const auto &element : value.toArray()) {
        // Checked here because toObject() turns a non-object into an empty object, which would be
        // read as a clip with empty fields.
        if (!element.isObject())
            throw FormatException(u"\"clips\" holds an element that is not an object"_s);
        clips.append(ClipItem::fromJson(element.toObject()));
    }
    return clips;
}

ClipFeedResponse ClipFeedResponse::fromJson(const QJsonObject &json)
{
    ClipFeedResponse page;
    page.clips = clipsFromJson(json.value(u"clips"_s));
    page.nextToken = JsonRead::text(json, u"next_token"_s);
    // Not kept, but a value of the wrong kind marks a reply we cannot trust.
    (void)JsonRead::text(json, u"algorithm"_s);
    return page;
}

} // namespace tovana
