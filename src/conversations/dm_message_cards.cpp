/*
 * Turns structured direct messages into field maps that a view can draw as cards, and carries out
 * the answers given on them. dmCardFields is stateless and marks which cards may be checked or
 * answered; DmConversationCards keeps what changes over time, the party statuses and the clips
 * already answered. The view asks for a status, gets "loading" at first and hears of the result
 * through a signal. setConversation has to come before noteMessages and answerClip, as both do
 * nothing without the own user id.
 */
#include "dm_message_cards.h"

#include "dm_inbox_rules.h"

#include "call/clip_service.h"
#include "foundation/app_services.h"
#include "foundation/env_config.h"
#include "foundation/mixpanel_analytics_service.h"
#include "foundation/party_service.h"
#include "foundation/path_segment.h"
#include "foundation/preferences.h"
#include "foundation/toast_hub.h"
#include "messages/dm_service.h"
#include "messages/structured_message.h"
#include "platform/detach.h"

#include <QHash>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QPointer>
#include <QSet>
#include <QUrl>

Q_LOGGING_CATEGORY(lcDmCards, "tovana.conversations.cards")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
const auto kStatusLoading = u"loading"_s;
const auto kStatusLobby = u"lobby"_s;
const auto kStatusExpired = u"expired"_s;

// The sender's name as the channel knows them; the names a message's JSON
// carries are the sender's own words and are never shown as anyone's name.
QString cardSenderName(const QString &senderId, const QList<DMParticipant> &participants)
{
    // A participant without a display name is passed over, which ends in kSomeone like an unknown
    // sender.
    for (const auto &participant : participants) {
        if (participant.userId == senderId && participant.displayName)
            return *participant.displayName;
    }
    return StructuredMessage::kSomeone;
}

// An id from a message, usable in a request path, or empty.
QString cardSafeId(const QString &id)
{
    // An empty id is the mark for unusable: it makes the card neither checkable nor answerable.
    return PathSegment::isSafe(id) ? id : QString();
}

// An unanswered audio call reads "Missed audio call" with "Missed" for the person called, and
// "Outgoing audio call" with "No answer" for the caller. Any type other than "audio" is shown as
// video.
QVariantMap callCardFields(const StructuredMessage::CallEvent &call, bool isMe)
{
    const bool audio = call.callType == u"audio"_s;
    const bool missed = call.status == u"missed"_s || call.status == u"cancelled"_s || call.status == u"timed_out"_s;
    const QString kind = audio ? u"audio call"_s : u"video call"_s;
    QString title;
    if (isMe)
        title = u"Outgoing "_s + kind;
    else
        title = (missed ? u"Missed "_s : u"Incoming "_s) + kind;
    QString subtitle;
    // A completed call with no length falls through to "Ended", as does a status not named here.
    if (call.status == u"completed"_s && call.durationSeconds > 0) {
        subtitle = DmInboxRules::durationText(call.durationSeconds);
    } else if (missed) {
        subtitle = isMe ? u"No answer"_s : u"Missed"_s;
    } else if (call.status == u"outgoing"_s) {
        subtitle = u"Calling..."_s;
    } else {
        subtitle = u"Ended"_s;
    }
    const QString icon = audio ? u"volume_up"_s : u"videocam"_s;
    return {{u"kind"_s, u"call"_s}, {u"title"_s, title}, {u"subtitle"_s, subtitle}, {u"audio"_s, audio},
            {u"missed"_s, missed},  {u"icon"_s, icon},   {u"outgoing"_s, isMe}};
}
} // namespace

// Decides whether a card may load its picture. An https address on a listed host passes; plain
// http passes only in a developer build and only for the local machine, and that host must be
// listed too.
bool dmCardThumbnailAllowed(const QString &address, bool developerBuild)
{
    // Strict mode refuses a malformed address instead of repairing it. An address that carries a
    // user name or password is refused as well.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    // Chosen by whoever wrote the card: only the backend's own hosts.
    if (!EnvConfig::imageHosts().contains(url.host().toLower()))
        return false;
    if (url.scheme() == u"https"_s)
        return true;
    if (!developerBuild || url.scheme() != u"http"_s)
        return false;
    // QHostAddress understands only numeric addresses and is null for a name, so "localhost" is
    // compared as text.
    const QHostAddress host(url.host());
    return url.host() == u"localhost"_s || (!host.isNull() && host.isLoopback());
}

// Returns an empty map for content that has no card. Without an own user id isMe is false, so
// messages look like someone else's; a clip request is then not answerable either.
QVariantMap dmCardFields(const DMMessage &message, const QList<DMParticipant> &participants, const QString &myUserId)
{
    const bool isMe = !myUserId.isEmpty() && message.senderId == myUserId;
    QVariantMap fields;
    switch (StructuredMessage::kindOf(message.content)) {
    case StructuredMessage::Kind::callEvent:
        fields = callCardFields(StructuredMessage::callEvent(message.content).value_or(StructuredMessage::CallEvent{}),
                                isMe);
        break;
    case StructuredMessage::Kind::partyInvite: {
        // Content that cannot be read yields a default invite instead of an error.
        const auto invite = StructuredMessage::partyInvite(message.content).value_or(StructuredMessage::PartyInvite{});
        // An intent other than "bible_study" counts as "make_friends". With 2 of 4 members the
        // line reads "Bible Study party • 2/4 members".
        const bool bible = invite.intent == u"bible_study"_s;
        const QString partyId = cardSafeId(invite.partyId);
        fields = {
            {u"kind"_s, u"partyInvite"_s},
            {u"partyId"_s, partyId},
            {u"intent"_s, bible ? u"bible_study"_s : u"make_friends"_s},
            {u"title"_s, isMe ? u"Invite sent"_s : cardSenderName(message.senderId, participants) + u" invited you!"_s},
            {u"line"_s, (bible ? u"Bible Study"_s : u"Make Friends"_s) + u" party • "_s
                            + QString::number(invite.memberCount) + u'/' + QString::number(invite.maxSize)
                            + u" members"_s},
            // Only someone else's invite to a party we can name is checked.
            {u"checkable"_s, !isMe && !partyId.isEmpty()}};
        break;
    }
    case StructuredMessage::Kind::partyDisbanded:
        fields = {{u"kind"_s, u"partyDisbanded"_s}, {u"title"_s, u"Party has been disbanded"_s}};
        break;
    case StructuredMessage::Kind::clipRequest: {
        const auto clip = StructuredMessage::clipRequest(message.content).value_or(StructuredMessage::ClipRequest{});
        const QString thumbnail = clip.thumbnailUrl.value_or(QString());
        // The address is left empty unless it is allowed, and the length, such as "12s", goes with
        // the picture: without one it is empty too.
        const bool showThumbnail = !thumbnail.isEmpty()
                                   && dmCardThumbnailAllowed(thumbnail, EnvConfig::isDeveloperBuild());
        const QString clipId = cardSafeId(clip.clipId);
        fields = {{u"kind"_s, u"clipRequest"_s},
                  {u"clipId"_s, clipId},
                  {u"title"_s, isMe ? u"You want to share a clip"_s
                                    : cardSenderName(message.senderId, participants) + u" wants to share a clip"_s},
                  {u"caption"_s, clip.caption.value_or(u"A moment from your conversation"_s)},
                  {u"thumbnailUrl"_s, showThumbnail ? thumbnail : QString()},
                  {u"durationText"_s, showThumbnail && clip.durationSeconds > 0
                                          ? QString::number(clip.durationSeconds) + u's'
                                          : QString()},
                  // The person asked answers: never the one who asks.
                  {u"answerable"_s, !isMe && !clipId.isEmpty() && !myUserId.isEmpty()}};
        break;
    }
    case StructuredMessage::Kind::clipApproved:
        fields = {{u"kind"_s, u"clipStatus"_s},
                  {u"approved"_s, true},
                  {u"title"_s, u"Clip approved! It will appear in the Reels feed."_s}};
        break;
    case StructuredMessage::Kind::clipDeclined:
        fields = {{u"kind"_s, u"clipStatus"_s}, {u"approved"_s, false}, {u"title"_s, u"Clip sharing was declined."_s}};
        break;
    default:
        return {};
    }
    fields.insert(u"isMe"_s, isMe);
    fields.insert(u"senderId"_s, message.senderId);
    fields.insert(u"messageId"_s, message.messageId);
    return fields;
}

struct DmConversationCards::Impl
{
    explicit Impl(AppServices &s)
        : services(s)
    {
    }
    // Held by reference, so the services must outlive this object.
    AppServices &services;
    DMChannel channel;
    QString myUserId;
    // Party id to its last known status, starting with "loading" while the check runs.
    QHash<QString, QString> partyStatuses;
    // Clips the person has answered, filled from their own messages in the thread and from answers
    // given here.
    QSet<QString> respondedClipIds;
    // Clips whose answer is on its way, so that a second tap does not send another.
    QSet<QString> answering;
};

DmConversationCards::DmConversationCards(AppServices &services, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Impl>(services))
{
}

// Defined here because the unique_ptr needs the complete Impl type to delete it.
DmConversationCards::~DmConversationCards() = default;

// Statuses and answered clips are kept, as they are stored by party and clip id and not by
// channel.
void DmConversationCards::setConversation(const DMChannel &channel, const QString &myUserId)
{
    d->channel = channel;
    d->myUserId = myUserId;
}

// Only adds ids, so handing over the same messages again is harmless. The signal comes at most
// once per call, and only when something new was found.
void DmConversationCards::noteMessages(const QList<DMMessage> &messages)
{
    bool added = false;
    for (const auto &message : messages) {
        // Only our own answer says we answered; anyone else's "approval" in
        // the thread is no answer of ours.
        if (d->myUserId.isEmpty() || message.senderId != d->myUserId)
            continue;
        const auto id = StructuredMessage::clipAnswerId(message.content);
        if (id && !id->isEmpty() && !d->respondedClipIds.contains(*id)) {
            d->respondedClipIds.insert(*id);
            added = true;
        }
    }
    if (added)
        emit respondedClipsChanged();
}

// The ids come from a hash set, so their order is arbitrary.
QStringList DmConversationCards::respondedClipIds() const
{
    return d->respondedClipIds.values();
}

// Answers at once from the stored statuses and starts a check the first time a party is asked
// about. An id unfit for a request path is reported as expired without asking.
QString DmConversationCards::partyStatus(const QString &partyId)
{
    if (partyId.isEmpty() || !PathSegment::isSafe(partyId))
        return kStatusExpired;
    const auto known = d->partyStatuses.constFind(partyId);
    if (known != d->partyStatuses.constEnd())
        return *known;
    // Stored before the check starts: repeated calls from the view then find it and start no
    // second request, and a result that arrives early is not overwritten by "loading".
    d->partyStatuses.insert(partyId, kStatusLoading);
    detach(_checkPartyStatus(partyId), lcDmCards());
    return kStatusLoading;
}

QCoro::Task<> DmConversationCards::_checkPartyStatus(QString partyId)
{
    // The object may be destroyed during a wait, and its private data with it, so self is tested
    // before d is used again.
    QPointer<DmConversationCards> self(this);
    const auto token = co_await d->services.preferences().getToken();
    if (!self || !token || token->isEmpty())
        co_return; // stays loading
    PartyService parties(d->services);
    const auto answer = co_await parties.getPartyStatus(partyId, *token);
    if (!self)
        co_return;
    // No answer and an empty status both count as expired.
    d->partyStatuses.insert(partyId, answer && !answer->status.isEmpty() ? answer->status : kStatusExpired);
    emit partyStatusChanged(partyId);
}

bool DmConversationCards::clipAnswered(const QString &clipId) const
{
    return d->respondedClipIds.contains(clipId);
}

// Works only once partyStatus has been asked and the result was "lobby"; an unknown party gives an
// empty status here and is ignored.
void DmConversationCards::acceptPartyInvite(const QString &partyId, const QString &intent)
{
    if (d->partyStatuses.value(partyId) != kStatusLobby)
        return;
    detach(_acceptPartyInvite(partyId, intent == u"bible_study"_s ? intent : u"make_friends"_s), lcDmCards());
}

QCoro::Task<> DmConversationCards::_acceptPartyInvite(QString partyId, QString intent)
{
    QPointer<DmConversationCards> self(this);
    const auto token = co_await d->services.preferences().getToken();
    if (!self || !token || token->isEmpty())
        co_return;
    PartyService parties(d->services);
    // The service shows its own message when the join fails.
    const auto joined = co_await parties.joinParty(partyId, *token);
    if (!self || !joined)
        co_return;
    // Tracking and the change of page happen only after the join went through.
    d->services.productAnalytics().track(u"party_invite_accepted_from_dm"_s,
                                         {{u"party_id"_s, partyId}, {u"intent"_s, intent}});
    emit pageRequested(u"PartyLobbyScreen"_s, {{u"intent"_s, intent}, {u"partyId"_s, partyId}});
}

// Records the choice and shows a notice; no request goes to the party service and the stored
// status stays the same.
void DmConversationCards::declinePartyInvite(const QString &partyId, const QString &intent)
{
    d->services.productAnalytics().track(u"party_invite_declined_from_dm"_s,
                                         {{u"party_id"_s, partyId}, {u"intent"_s, intent}});
    d->services.toastHub().showSnackBar(u"Invite declined"_s, ToastHub::Type::Info);
}

// Refuses an answer to the person's own request, to a clip already answered and to one still being
// answered.
void DmConversationCards::answerClip(const QString &clipId, const QString &requesterId, bool approved)
{
    if (clipId.isEmpty() || !PathSegment::isSafe(clipId) || d->myUserId.isEmpty() || requesterId.isEmpty()
        || requesterId == d->myUserId || d->respondedClipIds.contains(clipId) || d->answering.contains(clipId))
        return;
    // Marked before the task starts, so a quick second tap is stopped by the check above.
    d->answering.insert(clipId);
    detach(_answerClip(clipId, approved), lcDmCards());
}

// Records the consent first, then marks the clip as answered, then tells the partner in the
// channel. A missing token or a failed request clears the mark in answering, so the person can try
// again.
QCoro::Task<> DmConversationCards::_answerClip(QString clipId, bool approved)
{
    QPointer<DmConversationCards> self(this);
    const auto token = co_await d->services.preferences().getToken();
    if (!self)
        co_return;
    if (!token || token->isEmpty()) {
        d->answering.remove(clipId);
        co_return;
    }
    const auto response = co_await ClipService::instance().updateConsent(clipId, approved, *token);
    if (!self)
        co_return;
    d->answering.remove(clipId);
    if (!response.isSuccess()) {
        emit errorRaised(u"Failed to update consent: "_s + response.errorMessage().value_or(u"Unknown error"_s));
        co_return;
    }
    // There is no wait between leaving answering and entering this set, so a second answer cannot
    // slip in between.
    d->respondedClipIds.insert(clipId);
    emit respondedClipsChanged();
    const QString channelId = d->channel.channelId;
    // The consent already stands at this point, so the result of this message does not change the
    // notice shown below.
    if (!channelId.isEmpty())
        co_await DMService::instance().sendMessage(channelId, StructuredMessage::writeClipAnswer(approved, clipId),
                                                   *token);
    // Sending was another wait, so the object is checked once more before its services are used.
    if (!self)
        co_return;
    if (approved)
        d->services.toastHub().showSnackBar(u"Clip approved! It will appear in the Reels feed."_s,
                                            ToastHub::Type::Success);
    else
        d->services.toastHub().showSnackBar(u"Clip declined."_s, ToastHub::Type::Info);
}

} // namespace tovana
