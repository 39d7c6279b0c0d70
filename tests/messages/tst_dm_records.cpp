#include "messages/dm_records.h"
#include "messages/sigv4_signer.h"
#include "messages/structured_message.h"

#include "manual_clock.h"

#include "foundation/env_config.h"
#include "foundation/field_limits.h"
#include "foundation/json_read.h"
#include "foundation/network_failure.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

namespace {
QJsonObject parse(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

QDateTime utc(const char *text)
{
    auto time = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
    time.setTimeZone(QTimeZone::utc());
    return time;
}
} // namespace

class TestDMRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every strict failure that makes the client report "Failed to parse response".
    void strictRecordsRefuse_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("message without sender")
            << u"message"_s << QByteArray(R"({"message_id":"m","channel_id":"c","content":"x"})");
        QTest::newRow("message content a number")
            << u"message"_s << QByteArray(R"({"message_id":"m","channel_id":"c","sender_id":"s","content":5})");
        QTest::newRow("reaction list holds text")
            << u"message"_s
            << QByteArray(R"({"message_id":"m","channel_id":"c","sender_id":"s","content":"x","reactions":["x"]})");
        QTest::newRow("reaction user id a number")
            << u"message"_s
            << QByteArray(
                   R"({"message_id":"m","channel_id":"c","sender_id":"s","content":"x","reactions":[{"emoji":"x","user_ids":[1]}]})");
        QTest::newRow("message list with one bad message")
            << u"messages"_s << QByteArray(R"({"messages":[{"message_id":"m","channel_id":"c","content":"x"}]})");
        QTest::newRow("user info without ARN") << u"user"_s << QByteArray(R"({"user_id":"u"})");
        QTest::newRow("credentials without endpoint") << u"credentials"_s << QByteArray(R"({"user_arn":"a"})");
        QTest::newRow("credentials expiration a number")
            << u"credentials"_s << QByteArray(R"({"endpoint":"e","user_arn":"a","expiration":5})");
        QTest::newRow("credentials key a number")
            << u"credentials"_s << QByteArray(R"({"endpoint":"e","user_arn":"a","access_key_id":5})");
    }
    void strictRecordsRefuse()
    {
        QFETCH(QString, record);
        QFETCH(QByteArray, json);
        const auto object = parse(json);
        QVERIFY(!object.isEmpty());
        const auto read = [&] {
            if (record == u"message"_s)
                (void)DMMessage::fromJson(object);
            else if (record == u"messages"_s)
                (void)GetMessagesResponse::fromJson(object);
            else if (record == u"user"_s)
                (void)DMUserInfo::fromJson(object);
            else
                (void)DMWebSocketCredentials::fromJson(object);
        };
        QVERIFY_THROWS_EXCEPTION(FormatException, read());
    }

    void messageTimesAreLenientAndKeepTheirText()
    {
        ManualClockGuard clock;
        clock->setNow(utc("2026-03-01T12:00:00").toMSecsSinceEpoch());
        const auto message = DMMessage::fromJson(
            parse(R"({"message_id":"m","channel_id":"c","sender_id":"s","content":"x","status":"READ",)"
                  R"("created_at":"no date","edited_at":"2026-01-02T03:04:05.123456Z"})"));
        QCOMPARE(message.status, DMMessageStatus::read);
        QCOMPARE(message.createdAt.toMSecsSinceEpoch(), clock->nowMs());
        QCOMPARE(message.editedAt->toMSecsSinceEpoch(), utc("2026-01-02T03:04:05.123").toMSecsSinceEpoch());
        // The microseconds go back out exactly as they came.
        QCOMPARE(message.editedAtIso(), std::optional<QString>(u"2026-01-02T03:04:05.123456Z"_s));
        QCOMPARE(message.toJson().value(u"edited_at"_s).toString(), u"2026-01-02T03:04:05.123456Z"_s);
        // A new edited time is written afresh.
        const auto edited = message.copyWith(std::nullopt, utc("2026-01-02T03:05:00"));
        QCOMPARE(JsonRead::isoDateTime(*edited.editedAtIso()), utc("2026-01-02T03:05:00"));
        QCOMPARE(edited.content, u"x"_s);

        const auto plain = DMMessage::fromJson(
            parse(R"({"message_id":"m","channel_id":"c","sender_id":"s","content":"x","edited_at":"later"})"));
        QVERIFY(!plain.editedAt);
        QVERIFY(!plain.getReaction(u"❤️"_s));
        const auto withEmpty = DMMessage::fromJson(
            parse(R"({"message_id":"m","channel_id":"c","sender_id":"s","content":"x","reactions":[]})"));
        QVERIFY(!withEmpty.hasReactions());
        QCOMPARE(withEmpty.getReaction(u"❤️"_s)->userIds, QStringList());
    }

    void credentialsAndUserInfo()
    {
        ManualClockGuard clock;
        clock->setNow(utc("2026-03-01T12:00:00").toMSecsSinceEpoch());
        const auto credentials = DMWebSocketCredentials::fromJson(parse(
            R"({"endpoint":"wss://x","user_arn":"arn","access_key_id":"k","secret_access_key":"s","session_token":"t",)"
            R"("expiration":"2026-03-01T11:59:59Z"})"));
        QVERIFY(credentials.isComplete());
        QVERIFY(credentials.isExpired());
        const auto open = DMWebSocketCredentials::fromJson(
            parse(R"({"endpoint":"x","user_arn":"a","expiration":"soon"})"));
        QVERIFY(!open.isExpired());
        QVERIFY(!open.isComplete());
        QCOMPARE(open.toJson(), parse(R"({"endpoint":"x","user_arn":"a"})"));

        const auto info = DMUserInfo::fromJson(parse(R"({"user_id":"u","app_instance_user_arn":"arn"})"));
        QCOMPARE(info.toJson(), parse(R"({"user_id":"u","app_instance_user_arn":"arn","is_new_user":false})"));
        QCOMPARE((CreateChannelRequest{{u"a"_s, u"b"_s}, u"Trip"_s, true}.toOrderedJson()),
                 R"({"participant_ids":["a","b"],"name":"Trip","is_group_chat":true})"_ba);
        QCOMPARE((CreateChannelRequest{{u"a"_s}, std::nullopt, false}.toJson()),
                 parse(R"({"participant_ids":["a"],"is_group_chat":false})"));
    }

    void writersKeepKeyOrderAndRealNumbers()
    {
        QCOMPARE(
            StructuredMessage::writeClipRequest(u"c-1"_s, u"Shared \"laugh\""_s, QString(), 15.0, u"funny"_s, u"Ada"_s),
            u"__CLIP_REQUEST__{\"clip_id\":\"c-1\",\"caption\":\"Shared \\\"laugh\\\"\",\"thumbnail_url\":\"\","
            "\"duration_s\":15.0,\"category\":\"funny\",\"requester_name\":\"Ada\"}"_s);
        QVERIFY(StructuredMessage::writeClipRequest(u"c"_s, {}, {}, 12.9, {}, {})
                    .endsWith(u"\"duration_s\":12.9,\"category\":\"\",\"requester_name\":\"Someone\"}"_s));
        QCOMPARE(StructuredMessage::writeCallEvent(u"audio"_s, u"missed"_s, 0),
                 u"__CALL__{\"call_type\":\"audio\",\"status\":\"missed\",\"duration_seconds\":0}"_s);
        QCOMPARE(StructuredMessage::writeImage(u"https://x/i.jpg"_s, 640, 480, 1234),
                 u"__IMAGE__{\"image_url\":\"https://x/i.jpg\",\"width\":640,\"height\":480,\"size_bytes\":1234}"_s);
        QCOMPARE(StructuredMessage::writeAudio(u"u"_s, 7, u"hi"_s, {0.5, 1}),
                 u"__AUDIO__{\"audio_url\":\"u\",\"duration_seconds\":7,\"transcript\":\"hi\",\"waveform\":[0.5,1]}"_s);
        QCOMPARE(StructuredMessage::writeClipAnswer(false, u"c9"_s), u"__CLIP_DECLINED__c9"_s);
        // What is written reads back.
        const auto request = StructuredMessage::clipRequest(
            StructuredMessage::writeClipRequest(u"c-1"_s, u"cap"_s, u"t"_s, 15.0, u"funny"_s, u"Ada"_s));
        QCOMPARE(request->clipId, u"c-1"_s);
        QCOMPARE(request->durationSeconds, 15);
        QCOMPARE(request->requesterName, std::optional<QString>(u"Ada"_s));
    }

    void readersFallBackToDefaults()
    {
        QCOMPARE(StructuredMessage::kindOf(u" __CALL__{}"_s), StructuredMessage::Kind::plainText);
        QCOMPARE(StructuredMessage::kindOf(u"__PARTY_DISBANDED__anything"_s), StructuredMessage::Kind::partyDisbanded);
        const auto call = StructuredMessage::callEvent(u"__CALL__{\"status\":5,\"duration_seconds\":61.9}"_s);
        QCOMPARE(call->callType, u"video"_s);
        QCOMPARE(call->status, u"unknown"_s);
        QCOMPARE(call->durationSeconds, 61);
        const auto image = StructuredMessage::image(u"__IMAGE__not json"_s);
        QVERIFY(image);
        QCOMPARE(image->imageUrl, QString());
        QVERIFY(!image->width);
        QVERIFY(!StructuredMessage::data(u"__IMAGE__[1]"_s, StructuredMessage::kImage));
        const auto invite = StructuredMessage::partyInvite(u"__PARTY_INVITE__{\"party_id\":\"p\",\"max_size\":null}"_s);
        QCOMPARE(invite->partyId, u"p"_s);
        QCOMPARE(invite->maxSize, 4);
        QCOMPARE(invite->intent, u"make_friends"_s);
        QVERIFY(!invite->inviterName);
        QVERIFY(!StructuredMessage::audio(u"__IMAGE__{}"_s));
        QCOMPARE(StructuredMessage::clipAnswerId(u"__CLIP_APPROVED__id__CLIP_APPROVED__"_s),
                 std::optional<QString>(u"id__CLIP_APPROVED__"_s));
        QVERIFY(!StructuredMessage::clipAnswerId(u"x__CLIP_APPROVED__id"_s));
    }

    // Counts and names other people choose are read bounded: a partner's
    // thousands of emoji or a megabyte's group name cost no more than the
    // limit's worth.
    void peerCountsAndNamesAreReadBounded()
    {
        QJsonArray reactions;
        for (int i = 0; i < 3000; ++i)
            reactions.append(QJsonObject{{u"emoji"_s, u"e%1"_s.arg(i)}, {u"user_ids"_s, QJsonArray{u"a"_s}}});
        QJsonArray crowd;
        for (int i = 0; i < 500; ++i)
            crowd.append(u"person-%1"_s.arg(i));
        reactions.prepend(QJsonObject{{u"emoji"_s, u"👍"_s}, {u"user_ids"_s, crowd}});
        const auto message = DMMessage::fromJson({{u"message_id"_s, u"m"_s},
                                                  {u"channel_id"_s, u"c"_s},
                                                  {u"sender_id"_s, u"s"_s},
                                                  {u"content"_s, u"x"_s},
                                                  {u"reactions"_s, reactions}});
        QCOMPARE(message.reactions->size(), FieldLimits::kReactionsPerMessage);
        QCOMPARE(message.reactions->first().userIds.size(), FieldLimits::kChannelPeople);

        const auto channel = DMChannel::fromJson({{u"channel_arn"_s, u"a"_s},
                                                  {u"channel_id"_s, u"c"_s},
                                                  {u"is_group_chat"_s, true},
                                                  {u"name"_s, QString(1024 * 1024, u'x')}});
        QCOMPARE(channel.name->size(), FieldLimits::kGroupNameChars);
    }

    // Which conversation is which is told by its members: only a group goes
    // by a name, so none can pass for a conversation with someone else or
    // with oneself.
    void aConversationIsNamedByItsMembers_data()
    {
        QTest::addColumn<bool>("group");
        QTest::addColumn<QStringList>("members"); // ids; "me" is Demo User, "ann" Ann
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::newRow("one-to-one") << false << QStringList{u"me"_s, u"ann"_s} << QString() << u"Ann"_s;
        QTest::newRow("one-to-one named as me")
            << false << QStringList{u"me"_s, u"ann"_s} << u"Demo User"_s << u"Ann"_s;
        QTest::newRow("one-to-one named as someone else")
            << false << QStringList{u"me"_s, u"ann"_s} << u"Tovana Support"_s << u"Ann"_s;
        QTest::newRow("a note to self") << false << QStringList{u"me"_s} << u"Ann"_s << u"Demo User"_s;
        QTest::newRow("a group goes by its name")
            << true << QStringList{u"me"_s, u"ann"_s} << u"Hikers"_s << u"Hikers"_s;
        QTest::newRow("a group without one") << true << QStringList{u"me"_s, u"ann"_s} << QString() << u"Group Chat"_s;
    }
    void aConversationIsNamedByItsMembers()
    {
        QFETCH(bool, group);
        QFETCH(QStringList, members);
        QFETCH(QString, name);
        QFETCH(QString, title);
        QJsonArray people;
        for (const auto &id : members)
            people.append(
                QJsonObject{{u"user_id"_s, id}, {u"display_name"_s, id == u"me"_s ? u"Demo User"_s : u"Ann"_s}});
        QJsonObject json{{u"channel_arn"_s, u"a"_s},
                         {u"channel_id"_s, u"c"_s},
                         {u"is_group_chat"_s, group},
                         {u"participants"_s, people}};
        if (!name.isEmpty())
            json.insert(u"name"_s, name);
        const auto channel = DMChannel::fromJson(json);
        QCOMPARE(channel.displayNameFor(u"me"_s), title);
        QCOMPARE(channel.isGroupChat, group);
    }

    // A participant's picture is another person's choice: it is kept only
    // from the backend's own hosts.
    void participantPicturesOnlyFromTheBackend_data()
    {
        QTest::addColumn<QString>("avatar");
        QTest::addColumn<bool>("kept");
        const auto own = QUrl(EnvConfig::backendOrigin()).host();
        QTest::newRow("own origin") << EnvConfig::backendOrigin() + u"/media/avatars/a.svg"_s << true;
        QTest::newRow("other host") << u"https://tracker.example/p.png"_s << false;
        QTest::newRow("credentials") << u"https://me:pw@%1/p.png"_s.arg(own) << false;
        QTest::newRow("file") << u"file:///etc/passwd"_s << false;
        QTest::newRow("script") << u"javascript:alert(1)"_s << false;
    }
    void participantPicturesOnlyFromTheBackend()
    {
        QFETCH(QString, avatar);
        QFETCH(bool, kept);
        const auto person = DMParticipant::fromJson(QJsonObject{{u"user_id"_s, u"u-1"_s}, {u"avatar_url"_s, avatar}});
        QCOMPARE(person.avatarUrl, kept ? std::optional<QString>(avatar) : std::nullopt);
    }

    // AWS's published examples: the signing-key derivation and the S3
    // query-string presign, reproduced through the general presign.
    void sigV4ReproducesPublishedExamples()
    {
        QCOMPARE(SigV4Signer::signingKey(u"wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY"_s, u"20120215"_s, u"us-east-1"_s,
                                         u"iam"_s)
                     .toHex(),
                 "f4780e2d9f65fa895f9c67b32ce1baf0b0d8a43505a000a1a9e090d414db404d"_ba);

        ManualClockGuard clock;
        const SigV4Signer signer(u"AKIAIOSFODNN7EXAMPLE"_s, u"wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY"_s, std::nullopt,
                                 *clock, u"us-east-1"_s, u"s3"_s);
        SigV4Signer::Request request;
        request.host = u"examplebucket.s3.amazonaws.com"_s;
        request.path = u"/test.txt"_s;
        request.expiresSeconds = 86400;
        request.payloadHash = "UNSIGNED-PAYLOAD";
        request.time = utc("2013-05-24T00:00:00");
        const auto query = signer.presign(request);
        QVERIFY2(query.contains("X-Amz-Signature=aeeed9bbccd4d02ee5c0109b86d86835f995330da4c265957d157751f604d404"),
                 query.constData());
        QVERIFY(query.startsWith("X-Amz-Algorithm=AWS4-HMAC-SHA256&X-Amz-Credential=AKIAIOSFODNN7EXAMPLE%2F20130524%2F"
                                 "us-east-1%2Fs3%2Faws4_request&X-Amz-Date=20130524T000000Z&X-Amz-Expires=86400&"));
    }

    void socketAddressFollowsTheEndpoint_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QByteArray>("prefix");
        QTest::newRow("bare host") << u"msg.example.com"_s << "wss://msg.example.com/connect?"_ba;
        QTest::newRow("http") << u"http://msg.example.com"_s << "ws://msg.example.com/connect?"_ba;
        QTest::newRow("https with port and path")
            << u"https://msg.example.com:8443/x/y"_s << "wss://msg.example.com/connect?"_ba;
        QTest::newRow("wss") << u"wss://msg.example.com"_s << "wss://msg.example.com/connect?"_ba;
    }
    void socketAddressFollowsTheEndpoint()
    {
        QFETCH(QString, endpoint);
        QFETCH(QByteArray, prefix);
        ManualClockGuard clock;
        clock->setNow(utc("2026-03-01T12:00:00").toMSecsSinceEpoch() + 42);
        const SigV4Signer signer(u"AKID"_s, u"secret"_s, u"a/b+c=d"_s, *clock);
        const auto url = signer.signWebSocketUrl(endpoint, u"arn:aws:chime:us-east-1:1:app-instance/i/user/u"_s);
        QVERIFY2(url.startsWith(prefix), url.constData());
        const auto query = url.mid(prefix.size());
        const QList<QByteArray> keys{
            "X-Amz-Algorithm", "X-Amz-Credential",    "X-Amz-Date", "X-Amz-Expires", "X-Amz-Security-Token",
            "X-Amz-Signature", "X-Amz-SignedHeaders", "sessionId",  "userArn"};
        QList<QByteArray> seen;
        for (const auto &pair : query.split('&'))
            seen.append(pair.left(pair.indexOf('=')));
        QCOMPARE(seen, keys);
        QVERIFY(query.contains("X-Amz-Security-Token=a%2Fb%2Bc%3Dd&"));
        QVERIFY(query.contains("userArn=arn%3Aaws%3Achime%3Aus-east-1%3A1%3Aapp-instance%2Fi%2Fuser%2Fu"));
        QVERIFY(query.contains("X-Amz-Credential=AKID%2F20260301%2Fus-east-1%2Fchime%2Faws4_request&"));
        QVERIFY(query.contains("X-Amz-Expires=300&"));
        QVERIFY(query.contains("sessionId=session-%1&"_ba.replace("%1", QByteArray::number(clock->nowMs()))));
    }

    void sigV4RefusesAnEndpointWithoutHost()
    {
        ManualClockGuard clock;
        const SigV4Signer signer(u"k"_s, u"s"_s, u"t"_s, *clock);
        try {
            (void)signer.signWebSocketUrl(u"https://"_s, u"arn"_s);
            QFAIL("no error");
        } catch (const std::invalid_argument &e) {
            QCOMPARE(QString::fromUtf8(e.what()), u"Invalid endpoint URL: cannot extract host from https://"_s);
        }
    }
};

QTEST_GUILESS_MAIN(TestDMRecords)
#include "tst_dm_records.moc"
