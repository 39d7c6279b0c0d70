// The records of the social roads, as a peer or the backend sends them: direct
// messages and channels, the structured markers inside a message's text,
// friend requests and friends, party members, a call's status and answer, and
// the geocoder's answers. The first byte picks the reader, the rest is its
// input (JSON text, or the message text itself for a marker); each record is
// read through the reader's public entry point, written back where it can be,
// and put through what the screens make of it.
#include "fuzz_support.h"

#include "task_probe.h"

#include "directcall/call_api_service.h"
#include "foundation/app_services.h"
#include "foundation/party_service.h"
#include "friends/friend_request.h"
#include "intake/http_geocoder.h"
#include "messages/dm_records.h"
#include "messages/screens/dm_inbox_rules.h"
#include "messages/screens/dm_thread_rules.h"
#include "messages/structured_message.h"
#include "platform/connectivity.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

#include <exception>

namespace {

using namespace tovana;

const QString kPerson = QStringLiteral("u-1");

// What the inbox and the conversation make of a message's text.
void showContent(const QString &content)
{
    (void)StructuredMessage::kindOf(content);
    for (const auto &marker :
         {StructuredMessage::kImage, StructuredMessage::kAudio, StructuredMessage::kCall,
          StructuredMessage::kPartyInvite, StructuredMessage::kPartyDisbanded, StructuredMessage::kClipRequest,
          StructuredMessage::kClipApproved, StructuredMessage::kClipDeclined})
        (void)StructuredMessage::data(content, marker);
    (void)StructuredMessage::image(content);
    (void)StructuredMessage::audio(content);
    (void)StructuredMessage::callEvent(content);
    (void)StructuredMessage::partyInvite(content);
    (void)StructuredMessage::clipRequest(content);
    (void)StructuredMessage::clipAnswerId(content);
    (void)DmInboxRules::previewText(content);
    (void)DmThreadRules::rowKind(content);
}

void showChannels(const QList<DMChannel> &channels)
{
    (void)DmInboxRules::partyInviteCount(channels, kPerson);
    (void)DmInboxRules::visibleChannels(channels, DmInboxRules::kFilterAll, QString());
    (void)DmInboxRules::visibleChannels(channels, DmInboxRules::kFilterUnread, QStringLiteral("a"));
    (void)DmInboxRules::visibleChannels(channels, DmInboxRules::kFilterPartyInvites, QString());
    (void)DmInboxRules::composeRecipients(channels, {}, {}, kPerson);
    const auto now = QDateTime::fromMSecsSinceEpoch(1'760'000'000'000, QTimeZone::utc());
    for (const auto &channel : channels) {
        (void)DmInboxRules::otherParticipant(channel, kPerson);
        (void)DmInboxRules::isPartyInvite(channel);
        (void)DMChannel::fromJson(channel.toJson());
        (void)channel.displayNameFor(kPerson);
        if (channel.lastMessage)
            showContent(channel.lastMessage->content);
        (void)DmInboxRules::agoText(channel.lastMessageAt, now);
        (void)DmInboxRules::badgeText(channel.unreadCount);
    }
}

void showMessage(const DMMessage &message)
{
    showContent(message.content);
    (void)DMMessage::fromJson(message.toJson());
}

fuzz::CannedHttpServer &backend()
{
    static auto *instance = [] {
        auto *canned = new fuzz::CannedHttpServer;
        qputenv("TOVANA_BACKEND_ORIGIN", canned->origin().toUtf8());
        Connectivity::setInstance(std::make_shared<FakeConnectivity>());
        return canned;
    }();
    return *instance;
}

// A party's answers are read inside the service's requests: the body goes
// out as the backend's answer to each of them.
void readPartyAnswers(const QByteArray &body)
{
    backend().setResponse("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                          + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    PartyService parties(AppServices::current());
    test::TaskProbe<std::optional<PartyStatusAnswer>> status(
        parties.getPartyStatus(QStringLiteral("p-1"), QStringLiteral("t")));
    test::TaskProbe<std::optional<PartyCreateAnswer>> created(
        parties.createParty(QStringLiteral("talk"), QStringLiteral("t")));
    test::TaskProbe<std::optional<PartyJoinAnswer>> joined(
        parties.joinParty(QStringLiteral("p-1"), QStringLiteral("t")));
    fuzz::runUntil([&] { return status.done() && created.done() && joined.done(); });
}

void readRecord(unsigned kind, const QByteArray &input)
{
    if (kind == 11) {
        readPartyAnswers(input);
        return;
    }
    if (kind == 9) {
        // The geocoder's answers are read from the body's bytes.
        (void)HttpGeocoder::placesOf(input);
        const auto document = QJsonDocument::fromJson(input);
        if (document.isObject())
            (void)HttpGeocoder::shortName(document.object());
        for (const auto &value : document.array())
            (void)HttpGeocoder::shortName(value.toObject());
        return;
    }
    if (kind == 10) {
        showContent(QString::fromUtf8(input));
        return;
    }
    const auto document = QJsonDocument::fromJson(input);
    if (!document.isObject())
        return;
    const auto json = document.object();
    switch (kind) {
    case 0:
        showMessage(DMMessage::fromJson(json));
        break;
    case 1:
        showChannels({DMChannel::fromJson(json)});
        break;
    case 2:
        showChannels(GetChannelsResponse::fromJson(json).channels);
        break;
    case 3:
        for (const auto &message : GetMessagesResponse::fromJson(json).messages)
            showMessage(message);
        break;
    case 4: {
        (void)DMUserInfo::fromJson(DMUserInfo::fromJson(json).toJson());
        (void)MessageReaction::fromJson(MessageReaction::fromJson(json).toJson());
        const auto credentials = DMWebSocketCredentials::fromJson(json);
        (void)credentials.isComplete();
        (void)credentials.isExpired();
        (void)DMWebSocketCredentials::fromJson(credentials.toJson());
        break;
    }
    case 5:
        (void)FriendRequest::fromJson(FriendRequest::fromJson(json).toJson());
        (void)FriendInfo::fromJson(json);
        break;
    case 6: {
        const auto friends = FriendsListResponse::fromJson(json).friends;
        (void)DmInboxRules::composeRecipients({}, {}, friends, kPerson);
        (void)FriendRequestsResponse::fromJson(FriendRequestsResponse::fromJson(json).toJson());
        break;
    }
    case 7:
        (void)PartyMember::fromJson(json);
        (void)partyMembersFromJson(json.value(QStringLiteral("members")));
        break;
    case 8:
        if (const auto status = CallStatusResponse::fromJson(json))
            (void)status->isTerminal();
        (void)CallAnswerResponse::fromJson(json);
        break;
    default:
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tovana::fuzz::setUp();
    if (size < 1)
        return 0;
    try {
        readRecord(data[0] % 12, tovana::fuzz::bytesOf(data + 1, size - 1));
    } catch (const std::exception &) {
        // A record that refuses a field is the intended way to fail.
    }
    return 0;
}
