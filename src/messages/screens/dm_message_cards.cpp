/*
 * Turns a conversation's structured messages into the fields their cards show, and runs the
 * actions those cards offer. dmCardFields parses the content, passes ids and addresses through the
 * checks beside it and returns a map; dmCardStands decides separately whether a card may be drawn
 * as one. DmConversationCards holds what several cards share: partyStatus starts a party's first
 * check, a coroutine stores the answer, and partyStatusChanged tells the cards to read the getters
 * again. Accepting an invite depends on that stored status, while clip answers are handed on to
 * ClipRequestAnswers.
 */
#include "dm_message_cards.h"

#include "dm_inbox_rules.h"

#include "foundation/app_services.h"
#include "foundation/env_config.h"
#include "foundation/mixpanel_analytics_service.h"
#include "foundation/party_service.h"
#include "foundation/path_segment.h"
#include "foundation/preferences.h"
#include "foundation/signed_in_request.h"
#include "foundation/toast_hub.h"
#include "messages/dm_service.h"
#include "messages/structured_message.h"
#include "parties/party_lobby_rules.h"
#include "platform/clock.h"
#include "platform/detach.h"

#include <QHash>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QPointer>
#include <QSet>
#include <QUrl>

#include <algorithm>

Q_LOGGING_CATEGORY(lcDmCards, "tovana.messages.cards")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
// "loading" is this side's own mark for a party whose first check has no answer yet, and later
// tells a first check from a repeated one. "lobby" is the one status that is checked again and can
// be joined. "expired" also stands for an unusable id and for a check that brought no usable
// status.
const auto kStatusLoading = u"loading"_s;
const auto kStatusLobby = u"lobby"_s;
const auto kStatusExpired = u"expired"_s;

// The sender's name as the channel knows them; the names a message's JSON
// carries are the sender's own words and are never shown as anyone's name.
QString cardSenderName(const QString &senderId, const QList<DMParticipant> &participants)
{
    // A participant without a display name is passed over, so a nameless sender and an unknown one
    // both come out as kSomeone.
    for (const auto &participant : participants) {
        if (participant.userId == senderId && participant.displayName)
            return *participant.displayName;
    }
    return StructuredMessage::kSomeone;
}

// An id from a message, usable in a request path, or empty.
QString cardSafeId(const QString &id)
{
    return PathSegment::isSafe(id) ? id : QString();
}

// Words a call from the reader's side. A "timed_out" audio call reads "Missed audio call" with
// "Missed" below it for the person called, and "Outgoing audio call" with "No answer" for the
// caller.
QVariantMap callCardFields(const StructuredMessage::CallEvent &call, bool isMe)
{
    const bool audio = call.callType == u"audio"_s;
    // These are the same three endings that dmCardStands accepts, so the two lists must change
    // together. A status added only there would draw a card that reads "Incoming" and "Ended".
    const bool missed = call.status == u"missed"_s || call.status == u"cancelled"_s || call.status == u"timed_out"_s;
    const QString kind = audio ? u"audio call"_s : u"video call"_s;
    QString title;
    if (isMe)
        title = u"Outgoing "_s + kind;
    else
        title = (missed ? u"Missed "_s : u"Incoming "_s) + kind;
    QString subtitle;
    // The length is shown only when it is above zero; a completed call of 0 seconds falls through
    // to "Ended".
    if (call.status == u"completed"_s && call.durationSeconds > 0) {
        subtitle = DmInboxRules::durationText(call.durationSeconds);
    } else if (missed) {
        subtitle = isMe ? u"No answer"_s : u"Missed"_s;
    } else if (call.status == u"outgoing"_s) {
        subtitle = u"Calling..."_s;
    } else {
        subtitle = u"Ended"_s;
    }
    const QString icon = audio ? u"call"_s : u"videocam"_s;
    return {{u"kind"_s, u"call"_s}, {u"title"_s, title}, {u"subtitle"_s, subtitle}, {u"audio"_s, audio},
            {u"missed"_s, missed},  {u"icon"_s, icon},   {u"outgoing"_s, isMe}};
}
} // namespace

bool dmCardStands(const DMMessage &message, bool isGroup, const QHash<QString, QString> &clipRequesters)
{
    switch (StructuredMessage::kindOf(message.content)) {
    case StructuredMessage::Kind::callEvent: {
        if (isGroup)
            return false;
        const auto call = StructuredMessage::callEvent(message.content).value_or(StructuredMessage::CallEvent{});
        return call.status == u"missed"_s || call.status == u"cancelled"_s || call.status == u"timed_out"_s;
    }
    case StructuredMessage::Kind::clipApproved:
    case StructuredMessage::Kind::clipDeclined: {
        if (isGroup)
            return false;
        // Content that yields no clip id becomes an empty string here. The list model never enters
        // an empty id in clipRequesters, so such an answer finds no request and does not stand.
        const auto clipId = StructuredMessage::clipAnswerId(message.content).value_or(QString());
        const auto requester = clipRequesters.constFind(clipId);
        // The answer must come from someone other than the asker. If A asked about clip c1, B's
        // answer stands, but one sent by A does not, so nobody can approve their own request.
        return requester != clipRequesters.cend() && *requester != message.senderId;
    }
    default:
        return true;
    }
}

QString knownPartyIntent(const QString &intent)
{
    // The comparison is exact, so a different case such as "Bible_Study", or an empty intent, also
    // ends as "make_friends".
    static const QStringList known{u"make_friends"_s, u"bible_study"_s, u"emotional_support"_s};
    return known.contains(intent) ? intent : u"make_friends"_s;
}

QString partyCardLine(const QString &label, qint64 memberCount, qint64 maxSize)
{
    return label + u" • "_s + QString::number(memberCount) + u'/' + QString::number(maxSize) + u" members"_s;
}

// The host is checked before the scheme, so neither https nor a developer build lets in a host
// that EnvConfig does not list.
bool dmCardThumbnailAllowed(const QString &address, bool developerBuild)
{
    // Strict parsing refuses a malformed address, where the tolerant mode would repair it into
    // something the sender did not write. An address without a host, or with a user name in it, is
    // refused as well.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    // Chosen by whoever wrote the card: only the backend's own hosts.
    if (!EnvConfig::isImageOrigin(url))
        return false;
    if (url.scheme() == u"https"_s)
        return true;
    if (!developerBuild || url.scheme() != u"http"_s)
        return false;
    // QHostAddress parses only numeric addresses and is null for a name, which is why "localhost"
    // is compared as text and numeric hosts go through isLoopback.
    const QHostAddress host(url.host());
    return url.host() == u"localhost"_s || (!host.isNull() && host.isLoopback());
}

QVariantMap dmCardFields(const DMMessage &message, const QList<DMParticipant> &participants, const QString &myUserId)
{
    // While the user's id is unknown nothing counts as mine; without the first test, a message
    // with an empty sender id would match an empty user id.
    const bool isMe = !myUserId.isEmpty() && message.senderId == myUserId;
    QVariantMap fields;
    switch (StructuredMessage::kindOf(message.content)) {
    case StructuredMessage::Kind::callEvent:
        fields = callCardFields(StructuredMessage::callEvent(message.content).value_or(StructuredMessage::CallEvent{}),
                                isMe);
        break;
    case StructuredMessage::Kind::partyInvite: {
        const auto invite = StructuredMessage::partyInvite(message.content).value_or(StructuredMessage::PartyInvite{});
        const QString intent = knownPartyIntent(invite.intent);
        // An id that is unsafe in a path becomes empty, which also makes "checkable" false below,
        // so the card asks nothing about that party.
        const QString partyId = cardSafeId(invite.partyId);
        // Named as the lobby names the party, so that the invite and the
        // lobby it opens read alike.
        const QString label = PartyLobbyRules::intentLabel(intent);
        fields = {
            {u"kind"_s, u"partyInvite"_s},
            {u"partyId"_s, partyId},
            {u"intent"_s, intent},
            {u"title"_s, isMe ? u"Invite sent"_s : cardSenderName(message.senderId, participants) + u" invited you!"_s},
            {u"label"_s, label},
            {u"memberCount"_s, invite.memberCount},
            {u"maxSize"_s, invite.maxSize},
            {u"line"_s, partyCardLine(label, invite.memberCount, invite.maxSize)},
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
        // A refused thumbnail leaves its field empty and takes the duration text with it; the rest
        // of the card is still filled in.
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
    case StructuredMessage::Kind::clipDeclined:
        // An answer names a clip by its id; anything that is no id answers
        // nothing, whatever its marker says.
        if (cardSafeId(StructuredMessage::clipAnswerId(message.content).value_or(QString())).isEmpty()) {
            fields = {{u"kind"_s, u"clipStatus"_s},
                      {u"approved"_s, false},
                      {u"title"_s, u"This clip answer names no clip."_s}};
            break;
        }
        // Both answers share this branch, so the kind is read again to tell them apart. The id
        // test comes first and covers approvals and refusals alike.
        if (StructuredMessage::kindOf(message.content) == StructuredMessage::Kind::clipDeclined) {
            fields = {
                {u"kind"_s, u"clipStatus"_s}, {u"approved"_s, false}, {u"title"_s, u"Clip sharing was declined."_s}};
            break;
        }
        fields = {{u"kind"_s, u"clipStatus"_s},
                  {u"approved"_s, true},
                  {u"title"_s, u"Clip approved! It will appear in the Reels feed."_s}};
        break;
    default:
        // Returns before the common fields are added, so that a plain message gives a truly empty
        // map and not one holding only its sender and id.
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
    AppServices &services;
    DMChannel channel;
    QString myUserId;
    // By party id. A missing entry means the party was never asked about, which differs from
    // "loading", where the first check has begun.
    QHash<QString, QString> partyStatuses;
    // What the last status answer said: members now, and whether I am one.
    QHash<QString, int> partyMemberCounts;
    QSet<QString> joinedParties;
    // The checks under way, and the clock's turn that checks the open ones again.
    QSet<QString> checking;
    ClockTimer *recheck = nullptr;
    // The clip requests' answers: the clips library gives them.
    ClipRequestAnswers *clipAnswers = nullptr;
};

DmConversationCards::DmConversationCards(AppServices &services, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Impl>(services))
{
    // The helper is a child of this object, so Qt deletes it along with the cards. Its two signals
    // are passed on unchanged, which lets the view listen to this object alone.
    d->clipAnswers = new ClipRequestAnswers(services, this);
    connect(d->clipAnswers, &ClipRequestAnswers::respondedChanged, this, &DmConversationCards::respondedClipsChanged);
    connect(d->clipAnswers, &ClipRequestAnswers::errorRaised, this, &DmConversationCards::errorRaised);
}

// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares that type.
DmConversationCards::~DmConversationCards() = default;

void DmConversationCards::setConversation(const DMChannel &channel, const QString &myUserId)
{
    d->channel = channel;
    d->myUserId = myUserId;
    d->clipAnswers->setConversation(channel.channelId, myUserId);
}

void DmConversationCards::noteMessages(const QList<DMMessage> &messages)
{
    d->clipAnswers->noteMessages(messages);
}

QStringList DmConversationCards::respondedClipIds() const
{
    return d->clipAnswers->respondedClipIds();
}

// Answers at once from the stored statuses and never waits. The real status arrives later through
// partyStatusChanged, when the card has to call this again.
QString DmConversationCards::partyStatus(const QString &partyId)
{
    // The id is tested here as well as in dmCardFields, since QML can call this with any string. A
    // bad id reads as expired and is neither stored nor sent.
    if (partyId.isEmpty() || !PathSegment::isSafe(partyId))
        return kStatusExpired;
    const auto known = d->partyStatuses.constFind(partyId);
    if (known != d->partyStatuses.constEnd())
        return *known;
    // Stored before the check starts, so that a second card for the same party finds an entry and
    // does not send a second request.
    d->partyStatuses.insert(partyId, kStatusLoading);
    detach(_checkPartyStatus(partyId), lcDmCards());
    // One repeating timer serves all parties and is not restarted for later ones. A party first
    // seen 10 seconds into a 15-second turn, and open by then, is checked again after 5 seconds.
    if (d->recheck == nullptr) {
        d->recheck = d->services.clock().createTimer(this);
        d->recheck->setSingleShot(false);
        connect(d->recheck, &ClockTimer::timeout, this, &DmConversationCards::_recheckOpenParties);
        d->recheck->start(kPartyRecheckMs);
    }
    return kStatusLoading;
}

void DmConversationCards::_recheckOpenParties()
{
    // An ended party stays ended; an open one may have ended meanwhile.
    for (auto it = d->partyStatuses.cbegin(); it != d->partyStatuses.cend(); ++it) {
        // A party whose last check is still under way is skipped, so a slow answer does not pile
        // up requests on each turn.
        if (it.value() == kStatusLobby && !d->checking.contains(it.key()))
            detach(_checkPartyStatus(it.key()), lcDmCards());
    }
}

// Takes the id by value because the coroutine outlives the call that started it; a reference could
// point at a string that is gone when the reply comes.
QCoro::Task<> DmConversationCards::_checkPartyStatus(QString partyId)
{
    // This object may be destroyed while the request is out. The pointer turns null then, and it
    // has to be tested before d is touched again.
    QPointer<DmConversationCards> self(this);
    d->checking.insert(partyId);
    // Lives in the coroutine's frame, so the reference the request lambda holds stays valid across
    // the co_await.
    PartyService parties(d->services);
    const auto request = [&parties, partyId](const QString &token) { return parties.fetchPartyStatus(partyId, token); };
    auto checking = replyWithSignedInToken<PartyStatusReply>(d->services.tokenProvider(), request);
    const auto reply = co_await std::move(checking);
    if (!self)
        co_return;
    // Cleared before any of the early returns below; an id left in the set would be skipped by
    // each later recheck.
    d->checking.remove(partyId);
    if (reply.signedOut)
        co_return; // stays as it was
    const auto &answer = reply.answer.answer;
    // Decides what an unreachable backend means. A party already at "lobby" stays there until the
    // next turn, while one still "loading" goes on to become "expired", so its card does not wait
    // forever.
    const bool known = d->partyStatuses.value(partyId) != kStatusLoading;
    // A check that reached nothing leaves a known status as it was.
    if (!answer && reply.answer.unreachable && known)
        co_return;
    d->partyStatuses.insert(partyId, answer && !answer->status.isEmpty() ? answer->status : kStatusExpired);
    // An answer without members leaves the earlier count and membership untouched.
    if (answer && !answer->members.isEmpty()) {
        d->partyMemberCounts.insert(partyId, int(answer->members.size()));
        const bool joined = std::any_of(answer->members.cbegin(), answer->members.cend(),
                                        [&](const PartyMember &m) { return m.userId == d->myUserId; });
        if (joined && !d->myUserId.isEmpty())
            d->joinedParties.insert(partyId);
        else
            d->joinedParties.remove(partyId);
    }
    emit partyStatusChanged(partyId);
}

int DmConversationCards::partyMemberCount(const QString &partyId) const
{
    return d->partyMemberCounts.value(partyId, -1);
}

bool DmConversationCards::partyJoined(const QString &partyId) const
{
    return d->joinedParties.contains(partyId);
}

QString DmConversationCards::partyLine(const QString &partyId, const QString &label, int sentCount, int maxSize) const
{
    // The checked count wins over the one in the message. An invite sent as "Fellowship • 2/4
    // members" reads "3/4" once a check has found three; the maximum stays as sent.
    return partyCardLine(label, d->partyMemberCounts.value(partyId, sentCount), maxSize);
}

bool DmConversationCards::clipAnswered(const QString &clipId) const
{
    return d->clipAnswers->answered(clipId);
}

void DmConversationCards::acceptPartyInvite(const QString &partyId, const QString &intent)
{
    // An unknown party gives an empty status and an unchecked one "loading", so both are refused:
    // joining needs a check that found the lobby open.
    if (d->partyStatuses.value(partyId) != kStatusLobby)
        return;
    detach(_acceptPartyInvite(partyId, knownPartyIntent(intent)), lcDmCards());
}

QCoro::Task<> DmConversationCards::_acceptPartyInvite(QString partyId, QString intent)
{
    QPointer<DmConversationCards> self(this);
    PartyService parties(d->services);
    // The service shows its own message when the join fails.
    const auto reply = co_await parties.joinParty(partyId);
    // A failed join stops here, leaving the stored state as it was and opening no page.
    if (!self || !reply.answer)
        co_return;
    const auto &joined = reply.answer;
    // The card now reads as the party stands: with me in it.
    if (!joined->members.isEmpty())
        d->partyMemberCounts.insert(partyId, int(joined->members.size()));
    if (!d->myUserId.isEmpty())
        d->joinedParties.insert(partyId);
    // Sent after the count and membership are stored, as the cards read both back when they hear
    // it.
    emit partyStatusChanged(partyId);
    d->services.productAnalytics().track(u"party_invite_accepted_from_dm"_s,
                                         {{u"party_id"_s, partyId}, {u"intent"_s, intent}});
    emit pageRequested(u"PartyLobbyScreen"_s, {{u"intent"_s, intent}, {u"partyId"_s, partyId}});
}

void DmConversationCards::declinePartyInvite(const QString &partyId, const QString &intent)
{
    // Nothing is sent to the party service and the stored status does not change; declining is
    // only counted and confirmed to the person.
    d->services.productAnalytics().track(u"party_invite_declined_from_dm"_s,
                                         {{u"party_id"_s, partyId}, {u"intent"_s, intent}});
    d->services.toastHub().showSnackBar(u"Invite declined"_s, ToastHub::Type::Info);
}

void DmConversationCards::answerClip(const QString &clipId, const QString &requesterId, bool approved)
{
    d->clipAnswers->answer(clipId, requesterId, approved);
}

} // namespace tovana
