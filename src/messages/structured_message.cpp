/*
 * Tells marked direct messages from plain text, reads their fields and writes new ones. On the way
 * in, kindOf() picks the kind from the marker alone, and the reader for that kind takes its fields
 * from the JSON object that data() parses out of the tail. On the way out, a writer joins the
 * marker and an ordered JSON object, or a clip id for the two answers. The functions are static
 * and share no changing state, so they can be called in any order; keys and markers must stay the
 * same on both sides.
 */
#include "structured_message.h"

#include "foundation/json_read.h"
#include "foundation/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
// A missing key reads as an undefined value, so one type check covers missing, null and wrongly
// typed fields. An empty string is still a string and is returned, not replaced by the fallback.
QString textOr(const QJsonObject &json, const QString &key, const QString &fallback)
{
    const auto value = json.value(key);
    return value.isString() ? value.toString() : fallback;
}

// Keeps an absent field apart from one sent as an empty string, which textOr() with an empty
// fallback would merge.
std::optional<QString> textOrNone(const QJsonObject &json, const QString &key)
{
    const auto value = json.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// Any JSON number cut to a whole number; none for anything else or a number
// no integer holds.
std::optional<qint64> wholeNumber(const QJsonObject &json, const QString &key)
{
    const auto value = json.value(key);
    // A number sent as text, such as "12", is not converted and counts as absent.
    if (!value.isDouble())
        return std::nullopt;
    // Truncation goes towards zero, so 12.9 gives 12 and -12.9 gives -12. It comes before the
    // range check, which then sees a whole value.
    return JsonRead::checkedInteger<qint64>(std::trunc(value.toDouble()));
}
} // namespace

StructuredMessage::Kind StructuredMessage::kindOf(const QString &content)
{
    // Longer markers first is not needed: no marker is a prefix of another.
    static const QList<QPair<QString, Kind>> markers{
        {kImage, Kind::image},
        {kAudio, Kind::audio},
        {kCall, Kind::callEvent},
        {kPartyInvite, Kind::partyInvite},
        {kPartyDisbanded, Kind::partyDisbanded},
        {kClipRequest, Kind::clipRequest},
        {kClipApproved, Kind::clipApproved},
        {kClipDeclined, Kind::clipDeclined},
    };
    // The tail is not looked at, so a message with a broken tail still gets the kind of its
    // marker, and the matching reader then returns defaults.
    for (const auto &[marker, kind] : markers) {
        if (content.startsWith(marker))
            return kind;
    }
    return Kind::plainText;
}

std::optional<QJsonObject> StructuredMessage::data(const QString &content, const QString &marker)
{
    if (!content.startsWith(marker))
        return std::nullopt;
    QJsonParseError error;
    const auto document = QJsonDocument::fromJson(content.mid(marker.size()).toUtf8(), &error);
    // Valid JSON is not enough: a tail of "[1]" parses without error but is an array, and the
    // readers need an object.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

std::optional<StructuredMessage::Image> StructuredMessage::image(const QString &content)
{
    // data() gives none both for another marker and for a broken tail. Testing the marker here
    // first keeps them apart: the former returns none, the latter an Image with defaults. The
    // other JSON readers follow the same pattern.
    if (!content.startsWith(kImage))
        return std::nullopt;
    const auto json = data(content, kImage).value_or(QJsonObject());
    // The values are matched to the fields of Image by position, so their order must follow the
    // struct's declaration.
    return Image{textOr(json, u"image_url"_s, {}), wholeNumber(json, u"width"_s), wholeNumber(json, u"height"_s)};
}

std::optional<StructuredMessage::Audio> StructuredMessage::audio(const QString &content)
{
    if (!content.startsWith(kAudio))
        return std::nullopt;
    const auto json = data(content, kAudio).value_or(QJsonObject());
    Audio a;
    a.audioUrl = textOr(json, u"audio_url"_s, {});
    a.durationSeconds = wholeNumber(json, u"duration_seconds"_s).value_or(0);
    a.transcript = textOr(json, u"transcript"_s, {});
    // A waveform that is not an array reads as an empty one. Entries that are not numbers are
    // dropped without a placeholder, so [0.2, "x", 0.5] gives two bars.
    for (const auto &bar : json.value(u"waveform"_s).toArray()) {
        if (bar.isDouble())
            a.waveform.append(bar.toDouble());
    }
    return a;
}

std::optional<StructuredMessage::CallEvent> StructuredMessage::callEvent(const QString &content)
{
    if (!content.startsWith(kCall))
        return std::nullopt;
    const auto json = data(content, kCall).value_or(QJsonObject());
    CallEvent c;
    // The fallback is the field's own initial value, so the default is kept in one place, the
    // struct.
    c.callType = textOr(json, u"call_type"_s, c.callType);
    c.status = textOr(json, u"status"_s, c.status);
    c.durationSeconds = wholeNumber(json, u"duration_seconds"_s).value_or(0);
    return c;
}

std::optional<StructuredMessage::PartyInvite> StructuredMessage::partyInvite(const QString &content)
{
    if (!content.startsWith(kPartyInvite))
        return std::nullopt;
    const auto json = data(content, kPartyInvite).value_or(QJsonObject());
    PartyInvite p;
    p.partyId = textOr(json, u"party_id"_s, {});
    p.intent = textOr(json, u"intent"_s, p.intent);
    p.inviterName = textOrNone(json, u"inviter_name"_s);
    // The default of 1 stands in only when no whole number can be read; a 0 that was sent stays 0.
    p.memberCount = wholeNumber(json, u"member_count"_s).value_or(p.memberCount);
    p.maxSize = wholeNumber(json, u"max_size"_s).value_or(p.maxSize);
    return p;
}

std::optional<StructuredMessage::ClipRequest> StructuredMessage::clipRequest(const QString &content)
{
    if (!content.startsWith(kClipRequest))
        return std::nullopt;
    const auto json = data(content, kClipRequest).value_or(QJsonObject());
    ClipRequest c;
    c.clipId = textOr(json, u"clip_id"_s, {});
    c.caption = textOrNone(json, u"caption"_s);
    c.thumbnailUrl = textOrNone(json, u"thumbnail_url"_s);
    // The writer keeps fractions here but the reader cuts them, so 12.7 seconds is read back as
    // 12.
    c.durationSeconds = wholeNumber(json, u"duration_s"_s).value_or(0);
    c.requesterName = textOrNone(json, u"requester_name"_s);
    return c;
}

std::optional<QString> StructuredMessage::clipAnswerId(const QString &content)
{
    // The tail here is a bare id, not JSON, and is returned unchanged: "__CLIP_APPROVED__abc"
    // gives "abc". Nothing after the marker gives an empty string, not none.
    for (const auto &marker : {kClipApproved, kClipDeclined}) {
        if (content.startsWith(marker))
            return content.mid(marker.size());
    }
    return std::nullopt;
}

QString StructuredMessage::writeImage(const QString &imageUrl, qint64 width, qint64 height, qint64 sizeBytes)
{
    // A QJsonObject would sort its keys, so the pairs go through orderedJsonObject() to keep the
    // order listed here.
    return kImage
           + QString::fromUtf8(orderedJsonObject(
               {{u"image_url"_s, imageUrl}, {u"width"_s, width}, {u"height"_s, height}, {u"size_bytes"_s, sizeBytes}}));
}

QString StructuredMessage::writeAudio(const QString &audioUrl, qint64 durationSeconds, const QString &transcript,
                                      const QList<double> &waveform)
{
    QJsonArray bars;
    for (const double bar : waveform)
        bars.append(bar);
    return kAudio
           + QString::fromUtf8(orderedJsonObject({{u"audio_url"_s, audioUrl},
                                                  {u"duration_seconds"_s, durationSeconds},
                                                  {u"transcript"_s, transcript},
                                                  {u"waveform"_s, bars}}));
}

QString StructuredMessage::writeCallEvent(const QString &callType, const QString &status, qint64 durationSeconds)
{
    return kCall
           + QString::fromUtf8(orderedJsonObject(
               {{u"call_type"_s, callType}, {u"status"_s, status}, {u"duration_seconds"_s, durationSeconds}}));
}

QString StructuredMessage::writeClipRequest(const QString &clipId, const QString &caption, const QString &thumbnailUrl,
                                            double durationSeconds, const QString &category,
                                            const QString &requesterName)
{
    // The list after the pairs names duration_s as the key whose number is written as a real one
    // even when it is whole. The category is written too, though clipRequest() does not read it
    // back.
    return kClipRequest
           + QString::fromUtf8(orderedJsonObject(
               {
                   {u"clip_id"_s, clipId},
                   {u"caption"_s, caption},
                   {u"thumbnail_url"_s, thumbnailUrl},
                   {u"duration_s"_s, durationSeconds},
                   {u"category"_s, category},
                   {u"requester_name"_s, requesterName.isEmpty() ? kSomeone : requesterName},
               },
               {u"duration_s"_s}));
}

QString StructuredMessage::writeClipAnswer(bool approved, const QString &clipId)
{
    // The parentheses are needed because + binds tighter than the conditional; without them an
    // approval would be written without its clip id.
    return (approved ? kClipApproved : kClipDeclined) + clipId;
}

} // namespace tovana
