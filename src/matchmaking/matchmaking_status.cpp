/*
 * Turns the backend's JSON into queue statuses and wait estimates, writes them back as JSON, and
 * maps reason codes, confirmations and join results to what callers show or branch on. Parsing
 * starts from a status with default values and overwrites the fields the JSON supplies, so a
 * missing optional key leaves its default or an empty optional. Writing puts null under a key
 * whose optional is empty instead of leaving the key out.
 */
#include "matchmaking_status.h"

#include "record_read.h"

#include "platform/clock.h"

using namespace Qt::StringLiterals;

namespace tovana {

using records::listOrNull;
using records::strictDateTime;
using records::textList;
using records::timeOrNull;

WaitEstimateInfo WaitEstimateInfo::fromJson(const QJsonObject &json)
{
    // Missing numbers become 0 and missing labels become "default" and "low", the same defaults
    // the struct has, so a sparse object still gives a usable estimate.
    WaitEstimateInfo info;
    info.p50Seconds = JsonRead::integer(json, u"p50_seconds"_s).value_or(0);
    info.p75Seconds = JsonRead::integer(json, u"p75_seconds"_s).value_or(0);
    info.estimateSource = JsonRead::text(json, u"estimate_source"_s).value_or(u"default"_s);
    info.confidence = JsonRead::text(json, u"confidence"_s).value_or(u"low"_s);
    // A malformed statistics time only loses the time, not the estimate.
    if (const auto text = JsonRead::text(json, u"stats_as_of"_s)) {
        const auto time = JsonRead::isoDateTime(*text);
        if (time.isValid())
            info.statsAsOf = time;
    }
    info.version = JsonRead::text(json, u"version"_s);
    return info;
}

QJsonObject WaitEstimateInfo::toJson() const
{
    return {{u"p50_seconds"_s, p50Seconds},
            {u"p75_seconds"_s, p75Seconds},
            {u"estimate_source"_s, estimateSource},
            {u"confidence"_s, confidence},
            {u"stats_as_of"_s, timeOrNull(statsAsOf)},
            {u"version"_s, JsonRead::orNull(version)}};
}

// joinedAt starts as the present time of the shared clock, not of a clock handed to the service. A
// status made by the client, or one without "joined_at", keeps this time.
MatchmakingStatus::MatchmakingStatus(QString status)
    : status(std::move(status))
    , joinedAt(Clock::instance().now())
{
}

MatchmakingStatus MatchmakingStatus::fromJson(const QJsonObject &json)
{
    // Read first because nothing else makes sense without it: a missing "status" raises before any
    // other key is looked at.
    MatchmakingStatus s(records::requiredText(json, u"status"_s));
    s.roomId = JsonRead::text(json, u"room_id"_s);
    s.customRoomId = JsonRead::text(json, u"custom_room_id"_s);
    s.queuePosition = JsonRead::integer(json, u"queue_position"_s).value_or(0);
    s.estimatedWaitSeconds = JsonRead::integer(json, u"estimated_wait_seconds"_s).value_or(0);
    s.queueSize = JsonRead::integer(json, u"queue_size"_s);
    // Replaces the time set by the constructor only when the key yields one.
    if (const auto joined = strictDateTime(json, u"joined_at"_s))
        s.joinedAt = *joined;
    s.interests = textList(json, u"interests"_s);
    s.partnerName = JsonRead::text(json, u"partner_name"_s);
    s.partnerAge = JsonRead::integer(json, u"partner_age"_s);
    s.partnerLocation = JsonRead::text(json, u"partner_location"_s);
    // The picture has moved between keys over the backend's versions: the
    // first of them that holds a value wins, and only from our own hosts.
    for (const auto &key :
         {u"partner_image_url"_s, u"partner_profile_image_url"_s, u"profile_image_url"_s, u"image_url"_s}) {
        // The loop stops at the first key with a text, whatever ownHostPicture() makes of it, so a
        // later key is not tried in its place.
        if (const auto url = JsonRead::text(json, key)) {
            s.partnerImageUrl = records::ownHostPicture(url);
            break;
        }
    }
    s.partnerUserId = JsonRead::text(json, u"partner_user_id"_s);
    s.partnerIsVerified = JsonRead::flag(json, u"partner_is_verified"_s);
    s.confirmationStatus = JsonRead::text(json, u"confirmation_status"_s);
    s.totalChatting = JsonRead::integer(json, u"total_chatting"_s);
    s.totalSearching = JsonRead::integer(json, u"total_searching"_s);
    s.queueSearching = JsonRead::integer(json, u"queue_searching"_s);
    s.hasWaitData = JsonRead::flag(json, u"has_wait_data"_s).value_or(false);
    // Anything but an object, such as null or a missing key, leaves waitEstimate empty without
    // raising; an object is parsed under the strict rules of WaitEstimateInfo.
    if (const auto estimate = json.value(u"wait_estimate"_s); estimate.isObject())
        s.waitEstimate = WaitEstimateInfo::fromJson(estimate.toObject());
    s.queueSessionId = JsonRead::text(json, u"queue_session_id"_s);
    s.reasonCode = JsonRead::text(json, u"reason_code"_s);
    s.peepsRemainingToday = JsonRead::integer(json, u"peeps_remaining_today"_s);
    s.groupMode = JsonRead::flag(json, u"group_mode"_s).value_or(false);
    return s;
}

QJsonObject MatchmakingStatus::toJson() const
{
    QJsonObject json;
    json.insert(u"status"_s, status);
    json.insert(u"room_id"_s, JsonRead::orNull(roomId));
    json.insert(u"custom_room_id"_s, JsonRead::orNull(customRoomId));
    json.insert(u"queue_position"_s, queuePosition);
    json.insert(u"estimated_wait_seconds"_s, estimatedWaitSeconds);
    json.insert(u"queue_size"_s, JsonRead::orNull(queueSize));
    json.insert(u"joined_at"_s, JsonRead::isoText(joinedAt));
    json.insert(u"interests"_s, listOrNull(interests));
    json.insert(u"partner_name"_s, JsonRead::orNull(partnerName));
    json.insert(u"partner_age"_s, JsonRead::orNull(partnerAge));
    json.insert(u"partner_location"_s, JsonRead::orNull(partnerLocation));
    // Whichever key the picture was read from, it is written under this one, which fromJson()
    // tries first.
    json.insert(u"partner_image_url"_s, JsonRead::orNull(partnerImageUrl));
    json.insert(u"partner_user_id"_s, JsonRead::orNull(partnerUserId));
    json.insert(u"partner_is_verified"_s, JsonRead::orNull(partnerIsVerified));
    json.insert(u"confirmation_status"_s, JsonRead::orNull(confirmationStatus));
    json.insert(u"total_chatting"_s, JsonRead::orNull(totalChatting));
    json.insert(u"total_searching"_s, JsonRead::orNull(totalSearching));
    json.insert(u"queue_searching"_s, JsonRead::orNull(queueSearching));
    json.insert(u"has_wait_data"_s, hasWaitData);
    // Both branches are spelled as QJsonValue because the conditional operator needs one common
    // type, and an object and the Null tag have none.
    json.insert(u"wait_estimate"_s, waitEstimate ? QJsonValue(waitEstimate->toJson()) : QJsonValue(QJsonValue::Null));
    json.insert(u"queue_session_id"_s, JsonRead::orNull(queueSessionId));
    json.insert(u"reason_code"_s, JsonRead::orNull(reasonCode));
    json.insert(u"peeps_remaining_today"_s, JsonRead::orNull(peepsRemainingToday));
    json.insert(u"group_mode"_s, groupMode);
    return json;
}

QString MatchmakingStatus::notInQueueMessage(const std::optional<QString> &reasonCode)
{
    // A missing code and a code not listed here both end in the general sentence at the bottom, so
    // a new backend code still gives readable words.
    const auto code = reasonCode.value_or(QString());
    if (code == u"replaced_by_other_device"_s)
        return u"Your search was started on another device"_s;
    if (code == u"cancelled"_s)
        return u"Your search was cancelled"_s;
    if (code == u"timed_out"_s)
        return u"Your search timed out"_s;
    return u"You are no longer in the queue"_s;
}

MatchmakingStatus::Confirmation MatchmakingStatus::confirmation() const
{
    // An empty optional compares unequal to any text, so a status without "confirmation_status"
    // falls through to Other, as does an unknown word.
    if (confirmationStatus == u"both_accepted"_s)
        return Confirmation::BothAccepted;
    if (confirmationStatus == u"partner_declined"_s)
        return Confirmation::PartnerDeclined;
    return Confirmation::Other;
}

QString matchmakingJoinResultText(MatchmakingJoinResult result)
{
    // There is no default branch, which lets a compiler warn when an enumerator is added without a
    // text; the empty return serves values outside the enum.
    switch (result) {
    case MatchmakingJoinResult::success:
        return u"MatchmakingJoinResult.success"_s;
    case MatchmakingJoinResult::failed:
        return u"MatchmakingJoinResult.failed"_s;
    case MatchmakingJoinResult::soloUnavailable:
        return u"MatchmakingJoinResult.soloUnavailable"_s;
    case MatchmakingJoinResult::alreadyInQueue:
        return u"MatchmakingJoinResult.alreadyInQueue"_s;
    }
    return {};
}

} // namespace tovana
