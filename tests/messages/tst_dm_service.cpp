#include "messages/dm_service.h"

#include "routes_direct_messages.h"
#include "video_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

namespace {
standin::Response raw(int status, const QByteArray &body)
{
    return standin::Response::text(body, status, "application/json");
}

QJsonObject parse(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}
} // namespace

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
        QCOMPARE(f.backend.http().requestsTo(u"/dm/channel/create"_s).first().jsonBody(),
                 (QJsonObject{{u"participant_ids"_s, QJsonArray{partner}}, {u"is_group_chat"_s, false}}));
        // The other side gets the same channel.
        const auto again = f.run(service.getOrCreateDirectChannel(f.backend->demo().userId, f.backend->secondToken()));
        QCOMPARE(again.data()->channelId, created.data()->channelId);
        QCOMPARE(f.backend->area<standin::DirectMessagesArea>()->channels.size(), 1);

        const auto clipRequest = u"__CLIP_REQUEST__{\"clip_id\":\"c1\"}"_s;
        const auto sent = f.run(service.sendMessage(created.data()->channelId, clipRequest, f.backend->demoToken()));
        QCOMPARE(sent.data()->content, clipRequest);
        QCOMPARE(sent.data()->senderId, f.backend->demo().userId);

        const auto channels = f.run(service.getChannels(f.backend->secondToken()));
        QCOMPARE(channels.data()->channels.size(), 1);
        const auto &channel = channels.data()->channels.first();
        QCOMPARE(channel.lastMessage->content, clipRequest);
        QVERIFY(channel.lastMessageAt);
        QCOMPARE(channel.displayName(), u"Demo User, Jamie Rivers"_s);

        // Only members post; an id that leaves its segment is not sent.
        const auto stranger = f.backend->tokens().issue(u"stranger"_s, u"s@x.dev"_s, 3600);
        QCOMPARE(f.run(service.sendMessage(created.data()->channelId, u"hi"_s, stranger)).errorMessage(),
                 std::optional<QString>(u"You are not a member of this channel"_s));
        QVERIFY(!f.run(service.sendMessage(u"../create"_s, u"hi"_s, f.backend->demoToken())).isSuccess());
        QCOMPARE(f.requestsTo(u"/dm/channel/create"_s), 2);
    }

    void failuresComeBackAsTexts_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("server error text") << 400 << QByteArray(R"({"error":"Bad channel"})") << u"Bad channel"_s;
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
        f.backend.http().script("POST", u"/dm/channel/c1/message"_s, raw(status, body));
        const auto sent = f.run(DMService::instance().sendMessage(u"c1"_s, u"hello"_s, f.backend->demoToken()));
        QCOMPARE(sent.errorMessage(), std::optional(message));
        f.connectivity->setOnline(false);
        QCOMPARE(f.run(DMService::instance().getChannels(f.backend->demoToken())).errorMessage(),
                 std::optional<QString>(u"No Internet Connection"_s));
    }

    void channelRecords()
    {
        const auto channel = DMChannel::fromJson(parse(
            R"({"channel_arn":"arn","channel_id":"c","participants":[{"user_id":"a","display_name":"Ann"},{"user_id":"b"}],)"
            R"("last_message_at":1767225600,"last_message":{"sender_id":"a"}})"));
        QCOMPARE(channel.displayName(), u"Ann, User"_s);
        QCOMPARE(channel.lastMessageAt->toSecsSinceEpoch(), 1767225600);
        QCOMPARE(channel.lastMessage->content, QString());
        const auto group = DMChannel::fromJson(
            parse(R"({"channel_arn":"a","channel_id":"c","name":"","is_group_chat":true})"));
        QCOMPARE(group.displayName(), u"Group Chat"_s);
        QCOMPARE(DMChannel::fromJson(parse(R"({"channel_arn":"a","channel_id":"c"})")).displayName(),
                 u"Direct Message"_s);
        QCOMPARE(GetChannelsResponse::fromJson({}).channels.size(), 0);
        QVERIFY_THROWS_EXCEPTION(std::exception, DMChannel::fromJson(parse(R"({"channel_id":"c"})")));
    }
};

QTEST_GUILESS_MAIN(TestDMService)
#include "tst_dm_service.moc"
