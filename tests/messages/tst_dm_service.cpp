#include "messages/dm_service.h"

#include "routes_direct_messages.h"
#include "routes_video_matchmaking.h"
#include "video_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

namespace {
// The body goes out exactly as given, so a test can answer with JSON that lacks required fields
// while status and content type still look right.
standin::Response raw(int status, const QByteArray &body)
{
    return standin::Response::text(body, status, "application/json");
}

// Malformed JSON gives an empty object here instead of an error, so a typo in a test literal shows
// up as missing fields in the record under test.
QJsonObject parse(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}
} // namespace

// Qt Test runs the private slots as tests; a slot whose name ends in _data fills the table for its
// namesake, which then runs once per row.
class TestDMService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void directChannelIsCreatedOnceAndCarriesMessages()
    {
        VideoFixture f;
        auto &service = DMService::instance();
        const auto partner = f.backend->second().userId;
        const auto created = f.run(service.getOrCreateDirectChannel(partner, f.backend->demoToken()));
        QVERIFY(created.isSuccess());
        // Only the partner is listed; the caller is known from the token. The whole object is
        // compared, so an extra field, such as a name, would fail here.
        QCOMPARE(f.backend.http().requestsTo(u"/dm/channel/create"_s).first().jsonBody(),
                 (QJsonObject{{u"participant_ids"_s, QJsonArray{partner}}, {u"is_group_chat"_s, false}}));
        // The other side gets the same channel.
        const auto again = f.run(service.getOrCreateDirectChannel(f.backend->demo().userId, f.backend->secondToken()));
        QCOMPARE(again.data()->channelId, created.data()->channelId);
        // Both sides did send a create request, so it is the backend that folds the second into
        // the existing channel.
        QCOMPARE(f.backend->area<standin::DirectMessagesArea>()->channels.size(), 1);

        // A clip request travels as ordinary message text, a prefix followed by JSON, so the
        // quotes and braces must survive the send, the reply and the channel list unchanged.
        const auto clipRequest = u"__CLIP_REQUEST__{\"clip_id\":\"c1\"}"_s;
        const auto sent = f.run(service.sendMessage(created.data()->channelId, clipRequest, f.backend->demoToken()));
        QCOMPARE(sent.data()->content, clipRequest);
        QCOMPARE(sent.data()->senderId, f.backend->demo().userId);

        const auto channels = f.run(service.getChannels(f.backend->secondToken()));
        QCOMPARE(channels.data()->channels.size(), 1);
        const auto &channel = channels.data()->channels.first();
        QCOMPARE(channel.lastMessage->content, clipRequest);
        QVERIFY(channel.lastMessageAt);
        // Without a channel name the participants' names are joined, and the reader's own name is
        // not left out.
        QCOMPARE(channel.displayName(), u"Demo User, Jamie Rivers"_s);

        // Only members post; an id that leaves its segment is not sent.
        const auto stranger = f.backend->tokens().issue(u"stranger"_s, u"s@x.dev"_s, 3600);
        // The stranger's token is valid for an hour, so the refusal comes from membership and not
        // from expiry. The backend's error text reaches the caller as it is.
        QCOMPARE(f.run(service.sendMessage(created.data()->channelId, u"hi"_s, stranger)).errorMessage(),
                 std::optional<QString>(u"You are not a member of this channel"_s));
        QVERIFY(!f.run(service.sendMessage(u"../create"_s, u"hi"_s, f.backend->demoToken())).isSuccess());
        // Still the two requests from the two sides above: the id with the dots did not turn a
        // message into another create.
        QCOMPARE(f.requestsTo(u"/dm/channel/create"_s), 2);
    }

    void failuresComeBackAsTexts_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("server error text") << 400 << QByteArray(R"({"error":"Bad channel"})") << u"Bad channel"_s;
        // The success status does not help: a message must name its sender. Content is optional by
        // comparison, as channelRecords shows.
        QTest::newRow("message without sender")
            << 201 << QByteArray(R"({"message_id":"m","channel_id":"c","content":"x"})")
            << u"Failed to parse response"_s;
    }
    void failuresComeBackAsTexts()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        VideoFixture f;
        // The script is matched by method and path, so the channel id in it has to be the one
        // passed to sendMessage below.
        f.backend.http().script("POST", u"/dm/channel/c1/message"_s, raw(status, body));
        const auto sent = f.run(DMService::instance().sendMessage(u"c1"_s, u"hello"_s, f.backend->demoToken()));
        QCOMPARE(sent.errorMessage(), std::optional(message));
        f.connectivity->setOnline(false);
        QCOMPARE(f.run(DMService::instance().getChannels(f.backend->demoToken())).errorMessage(),
                 std::optional<QString>(u"No Internet Connection"_s));
    }

    void channelRecords()
    {
        // The second participant has no display name and the last message has nothing but its
        // sender, which covers the fallbacks for both.
        const auto channel = DMChannel::fromJson(parse(
            R"({"channel_arn":"arn","channel_id":"c","participants":[{"user_id":"a","display_name":"Ann"},{"user_id":"b"}],)"
            R"("last_message_at":1767225600,"last_message":{"sender_id":"a"}})"));
        QCOMPARE(channel.displayName(), u"Ann, User"_s);
        // The number is in seconds, here the start of 2026 in UTC. Read as milliseconds it would
        // come back as 1767225.
        QCOMPARE(channel.lastMessageAt->toSecsSinceEpoch(), 1767225600);
        QCOMPARE(channel.lastMessage->content, QString());
        // An empty name counts as no name, so the title falls through to the group text.
        const auto group = DMChannel::fromJson(
            parse(R"({"channel_arn":"a","channel_id":"c","name":"","is_group_chat":true})"));
        QCOMPARE(group.displayName(), u"Group Chat"_s);
        QCOMPARE(DMChannel::fromJson(parse(R"({"channel_arn":"a","channel_id":"c"})")).displayName(),
                 u"Direct Message"_s);
        // A reply without a channel list is an empty list, whereas a channel without its
        // channel_arn, as below, is an error.
        QCOMPARE(GetChannelsResponse::fromJson({}).channels.size(), 0);
        QVERIFY_THROWS_EXCEPTION(std::exception, DMChannel::fromJson(parse(R"({"channel_id":"c"})")));
    }

    // One long walk in which later steps use the ids, edit times and URLs that earlier ones
    // returned, so the order of the blocks matters.
    void everyPathSendsItsBodyAndReadsItsReply()
    {
        VideoFixture f;
        auto &service = DMService::instance();
        const auto token = f.backend->demoToken();
        auto &http = f.backend.http();

        const auto registered = f.run(service.registerDMUser(std::nullopt, token));
        // A missing display name is left out of the body altogether, not sent as null.
        QCOMPARE(http.requestsTo(u"/dm/register-user"_s).last().body, "{}"_ba);
        QCOMPARE(registered.data()->userId, f.backend->demo().userId);
        QVERIFY(registered.data()->isNewUser);
        // The same token registers again, so the user is already known, even though a name is
        // given this time.
        QVERIFY(!f.run(service.registerDMUser(u"Demo"_s, token)).data()->isNewUser);

        const auto credentials = f.run(service.getWebSocketCredentials(token));
        QVERIFY(credentials.data()->isComplete());
        QVERIFY(!credentials.data()->isExpired());

        const auto group = f.run(service.createChannel(
            true, {f.backend->second().userId, standin::VideoMatchmakingArea::kScriptedPartnerId}, token, u"Trip"_s));
        QCOMPARE(http.requestsTo(u"/dm/channel/create"_s).last().jsonBody(),
                 (QJsonObject{{u"participant_ids"_s, QJsonArray{f.backend->second().userId,
                                                                standin::VideoMatchmakingArea::kScriptedPartnerId}},
                              {u"name"_s, u"Trip"_s},
                              {u"is_group_chat"_s, true}}));
        QCOMPARE(group.data()->displayName(), u"Trip"_s);
        const auto channel = group.data()->channelId;

        const auto first = f.run(service.sendMessage(channel, u"one"_s, token));
        (void)f.run(service.sendMessage(channel, u"two"_s, token));
        const auto list = f.run(service.getMessages(channel, token));
        QCOMPARE(list.data()->messages.size(), 2);
        // This order is why the reaction checks below look for the first message with last().
        QCOMPARE(list.data()->messages.first().content, u"two"_s); // newest first

        // An edit names the edited time it saw, microseconds and all.
        const auto edited = f.run(
            service.editMessage(channel, u"one!"_s, std::nullopt, first.data()->messageId, token));
        QCOMPARE(
            http.requestsTo(u"/dm/channel/%1/message/%2"_s.arg(channel, first.data()->messageId)).last().jsonBody(),
            (QJsonObject{{u"content"_s, u"one!"_s}}));
        // QDateTime counts in milliseconds, so a time passed through it would lose its last digits
        // and no longer match the backend's. The text is kept so that the next edit can return it
        // exactly.
        QVERIFY(edited.data()->editedAtIso()->endsWith(u"123Z"_s));
        // The next edit a second later: its time differs from the first's.
        f.clock->advance(1000);
        QVERIFY(f.run(service.editMessage(channel, u"one!!"_s, edited.data()->editedAtIso(), first.data()->messageId,
                                          token))
                    .isSuccess());
        // This sends the first edit's time again, but the second edit has since replaced it, so
        // the backend sees a stale view and refuses.
        QCOMPARE(
            f.run(service.editMessage(channel, u"x"_s, edited.data()->editedAtIso(), first.data()->messageId, token))
                .errorMessage(),
            std::optional<QString>(u"This message was edited in the meantime"_s));
        // Without an edited time there is no conflict to report, which leaves ownership as the
        // reason for the refusal.
        QCOMPARE(
            f.run(service.editMessage(channel, u"x"_s, std::nullopt, first.data()->messageId, f.backend->secondToken()))
                .errorMessage(),
            std::optional<QString>(u"You can only edit your own messages"_s));

        // Reactions: the emoji is percent-encoded, never refused.
        const auto heart = u"❤️"_s;
        QVERIFY(f.run(service.addReaction(channel, heart, first.data()->messageId, token)).isSuccess());
        QCOMPARE(f.run(service.getMessages(channel, token)).data()->messages.last().getReaction(heart)->userIds,
                 QStringList{f.backend->demo().userId});
        QVERIFY(f.run(service.removeReaction(channel, heart, first.data()->messageId, token)).isSuccess());
        // The lookup uses the plain emoji, so it matches the path after decoding; the encoded form
        // is checked through the log line below.
        const auto removal = http.requestsTo(
            u"/dm/channel/%1/message/%2/reaction/%3"_s.arg(channel, first.data()->messageId, heart));
        QCOMPARE(removal.size(), 1);
        QVERIFY(!f.run(service.getMessages(channel, token)).data()->messages.last().hasReactions());
        // The log names the path as sent.
        QTest::ignoreMessage(QtDebugMsg,
                             QRegularExpression(u"API Request: DELETE .*/reaction/a%2Fb\\. \\(attempt 1\\)$"_s));
        // Only the id error is ruled out, not failure as such. The slash in the emoji becomes %2F
        // and stays inside its segment, while the same character in a message id is refused. The
        // test also fails if the expected log line does not appear.
        QVERIFY(f.run(service.removeReaction(channel, u"a/b."_s, first.data()->messageId, token)).errorMessage()
                != std::optional<QString>(u"Invalid message id"_s));

        // Upload addresses lead to a storage that takes a plain PUT.
        const auto image = f.run(service.getImageUploadUrl(channel, u"image/png"_s, token));
        QVERIFY(image.data()->value(u"upload_url"_s).toString().startsWith(f.backend->origin()));
        QCOMPARE(http.requestsTo(u"/dm/image/upload-url"_s).last().jsonBody(),
                 (QJsonObject{{u"channel_id"_s, channel}, {u"content_type"_s, u"image/png"_s}}));
        // The bytes, not their parse: a whole duration keeps its fraction.
        const auto audio = f.run(service.getAudioUploadUrl(channel, token, 7.0));
        // QJsonObject sorts its keys and writes 7.0 as 7, so a body built that way would differ
        // from these bytes in both order and number.
        QCOMPARE(http.requestsTo(u"/dm/audio/upload-url"_s).last().body,
                 "{\"channel_id\":\"" + channel.toUtf8()
                     + "\",\"duration_seconds\":7.0,\"content_type\":\"audio/mp4\"}");
        QVERIFY(f.run(service.getAudioUploadUrl(channel, token, 2.5)).isSuccess());
        QVERIFY(http.requestsTo(u"/dm/audio/upload-url"_s).last().body.contains("\"duration_seconds\":2.5,"));
        QVERIFY(audio.data()->contains(u"public_url"_s));
        // Transcription is given the public address of the recording, not the one it is uploaded
        // to.
        const auto transcript = f.run(service.transcribeAudio(audio.data()->value(u"public_url"_s).toString(), token));
        QCOMPARE(transcript.data()->value(u"transcript"_s).toString(), standin::DirectMessagesArea::kCannedTranscript);
    }

    void unsafeIdsAreRefusedBeforeSending_data()
    {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("error");
        // A row has one bad id and one good one, so the expected text shows which of the two was
        // refused.
        QTest::newRow("dot channel") << u"."_s << u"m"_s << u"Invalid channel id"_s;
        QTest::newRow("dot message") << u"c"_s << u"."_s << u"Invalid message id"_s;
        QTest::newRow("slash message") << u"c"_s << u"m/../x"_s << u"Invalid message id"_s;
    }
    void unsafeIdsAreRefusedBeforeSending()
    {
        QFETCH(QString, channel);
        QFETCH(QString, message);
        QFETCH(QString, error);
        VideoFixture f;
        const auto token = f.backend->demoToken();
        auto &service = DMService::instance();
        QCOMPARE(f.run(service.editMessage(channel, u"x"_s, std::nullopt, message, token)).errorMessage(),
                 std::optional(error));
        QCOMPARE(f.run(service.addReaction(channel, u"x"_s, message, token)).errorMessage(), std::optional(error));
        QCOMPARE(f.run(service.removeReaction(channel, u"x"_s, message, token)).errorMessage(), std::optional(error));
        // No request at all was recorded, so the three refusals were made by the client and not by
        // the backend.
        QCOMPARE(f.backend.http().requests().size(), 0);
    }

    void aRetriedPostCreatesOneMessage()
    {
        VideoFixture f;
        auto &service = DMService::instance();
        auto *area = f.backend->area<standin::DirectMessagesArea>();
        const auto channel = f.run(service.getOrCreateDirectChannel(f.backend->second().userId, f.backend->demoToken()))
                                 .data()
                                 ->channelId;
        // Set after the channel exists, so that it is the message post whose answer hangs. The
        // backend has stored the message by then, and the client must try again without knowing
        // that.
        area->hangNextMessageAnswer = true;
        const auto sent = f.run(service.sendMessage(channel, u"once"_s, f.backend->demoToken()));
        QVERIFY(sent.isSuccess());
        const auto attempts = f.backend.http().requestsTo(u"/dm/channel/%1/message"_s.arg(channel));
        QCOMPARE(attempts.size(), 2);
        // The shared key lets the backend recognise the retry. With a new key per attempt the
        // message would be stored twice.
        QCOMPARE(attempts[0].header("idempotency-key"), attempts[1].header("idempotency-key"));
        QVERIFY(!attempts[0].header("idempotency-key").isEmpty());
        QCOMPARE(area->channels[channel].messages.size(), 1);
        // The retry is answered with the message stored by the first attempt, so the caller holds
        // an id that exists.
        QCOMPARE(sent.data()->messageId, area->channels[channel].messages.first().value(u"message_id"_s).toString());
        // A second send is a new message with its own key.
        (void)f.run(service.sendMessage(channel, u"twice"_s, f.backend->demoToken()));
        QCOMPARE(area->channels[channel].messages.size(), 2);
    }

    void expiredTokenAndOfflineSendNothing()
    {
        VideoFixture f;
        auto &service = DMService::instance();
        // The negative lifetime makes a token that has already run out when it is issued.
        QCOMPARE(f.run(service.getMessages(u"c"_s, f.backend->demoToken(-5))).errorMessage(),
                 std::optional<QString>(u"Token expired"_s));
        // The next call takes a fresh token, so being offline is the one reason left for it to
        // fail.
        f.connectivity->setOnline(false);
        QCOMPARE(f.run(service.getWebSocketCredentials(f.backend->demoToken())).errorMessage(),
                 std::optional<QString>(u"No Internet Connection"_s));
        QCOMPARE(f.backend.http().requests().size(), 0);
    }

    // The listed message has no sender. Skipping it would give a successful but shorter list and
    // hide the loss from the caller.
    void aMessageListWithABadMessageFailsWhole()
    {
        VideoFixture f;
        f.backend.http().script("GET", u"/dm/channel/c1/messages"_s,
                                raw(200, R"({"messages":[{"message_id":"m","channel_id":"c","content":"x"}]})"));
        QCOMPARE(f.run(DMService::instance().getMessages(u"c1"_s, f.backend->demoToken())).errorMessage(),
                 std::optional<QString>(u"Failed to parse response"_s));
    }
};

// Runs on a QCoreApplication, which gives an event loop without needing a display. The moc include
// below is required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestDMService)
#include "tst_dm_service.moc"
