// The stand-in's social routes against a hostile person with an account:
// sizes past the shared limits, pictures from hosts of their choosing, calls
// to strangers and call storms, another person's stored voice note, a group
// room past its size, another person's e-mail address, crossing requests.
#include "routes_calls.h"
#include "routes_direct_messages.h"
#include "routes_friends.h"
#include "routes_signin_email.h"
#include "routes_users.h"
#include "routes_video_rooms.h"
#include "test_backend.h"
#include "test_services.h"

#include "foundation/field_limits.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovana;

namespace {

struct BoundsAnswer
{
    int status = 0;
    QJsonObject body;
    QByteArray bytes;
};

struct BoundsFixture
{
    test::TestServices services;
    test::TestBackend backend;
    QNetworkAccessManager network;
    QString demo = backend->demo().userId;
    QString second = backend->second().userId;
    QString demoToken = backend->demoToken();
    QString secondToken = backend->secondToken();

    BoundsAnswer send(const QByteArray &method, const QString &address, const QByteArray &body, const QString &token,
                      const QByteArray &contentType = "application/json")
    {
        QNetworkRequest request(QUrl(address.startsWith(u'/') ? backend.http().origin() + address : address));
        request.setRawHeader("Content-Type", contentType);
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        auto *reply = network.sendCustomRequest(request, method, body);
        [&] { QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), TOVANA_TEST_WAIT_MS); }();
        BoundsAnswer answer;
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.bytes = reply->readAll();
        answer.body = QJsonDocument::fromJson(answer.bytes).object();
        reply->deleteLater();
        return answer;
    }
    BoundsAnswer call(const QByteArray &method, const QString &path, const QJsonObject &body, const QString &token)
    {
        return send(method, path, QJsonDocument(body).toJson(QJsonDocument::Compact), token);
    }
    // A person of the stand-in besides the two seeded accounts, and a token.
    QString stranger(const QString &name)
    {
        standin::UsersArea::Person person;
        person.userId = u"stranger-"_s + name;
        person.firstName = name;
        person.email = name + u"@example.com"_s;
        backend->area<standin::UsersArea>()->people.insert(person.userId, person);
        return person.userId;
    }
    QString tokenOf(const QString &userId) { return backend->tokens().issue(userId, userId + u"@example.com"_s); }
    QString channelWith(const QString &other, const QString &token)
    {
        return call("POST", u"/dm/channel/create"_s,
                    {{u"participant_ids"_s, QJsonArray{other}}, {u"is_group_chat"_s, false}}, token)
            .body[u"channel_id"_s]
            .toString();
    }
};

QString longText(qsizetype length)
{
    return QString(length, u'a');
}

} // namespace

class TestStandinSocialBounds : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each field one person writes and others are shown takes its limit and
    // not a character more.
    void everyFieldHasItsLimit()
    {
        BoundsFixture f;
        const auto channel = f.channelWith(f.second, f.demoToken);
        const auto messages = u"/dm/channel/%1/message"_s.arg(channel);
        QCOMPARE(
            f.call("POST", messages, {{u"content"_s, longText(FieldLimits::kMessageChars + 1)}}, f.demoToken).status,
            400);
        const auto sent = f.call("POST", messages, {{u"content"_s, longText(FieldLimits::kMessageChars)}}, f.demoToken);
        QCOMPARE(sent.status, 201);
        const auto message = u"%1/%2"_s.arg(messages, sent.body[u"message_id"_s].toString());
        QCOMPARE(f.call("PUT", message,
                        {{u"content"_s, longText(FieldLimits::kMessageChars + 1)},
                         {u"expected_last_edited_at"_s, QJsonValue::Null}},
                        f.demoToken)
                     .status,
                 400);
        QCOMPARE(f.call("POST", message + u"/reaction"_s, {{u"emoji"_s, longText(FieldLimits::kReactionChars + 1)}},
                        f.secondToken)
                     .status,
                 400);
        QCOMPARE(f.call("POST", message + u"/reaction"_s, {{u"emoji"_s, u"👨‍👩‍👧‍👦"_s}}, f.secondToken)
                     .status,
                 200);

        const auto ada = f.stranger(u"ada"_s);
        QCOMPARE(f.call("POST", u"/friend-request/send"_s,
                        {{u"to_user_id"_s, ada}, {u"message"_s, longText(FieldLimits::kFriendRequestMessageChars + 1)}},
                        f.demoToken)
                     .status,
                 400);
        QCOMPARE(
            f.call("PUT", u"/updateUserInfo"_s, {{u"first_name"_s, longText(FieldLimits::kNameChars + 1)}}, f.demoToken)
                .status,
            400);
        QCOMPARE(f.call("PATCH", u"/createUser"_s,
                        {{u"user_id"_s, f.demo},
                         {u"first_name"_s, u"Demo"_s},
                         {u"last_name"_s, longText(FieldLimits::kNameChars + 1)}},
                        f.demoToken)
                     .status,
                 400);
        QCOMPARE(
            f.call("PUT", u"/updateUserInfo"_s, {{u"first_name"_s, longText(FieldLimits::kNameChars)}}, f.demoToken)
                .status,
            200);
        QCOMPARE(f.call("POST", u"/party/create"_s, {{u"intent"_s, longText(FieldLimits::kPartyIntentChars + 1)}},
                        f.demoToken)
                     .status,
                 400);
    }

    // One message takes a bounded number of different emoji, and each
    // person a bounded number of them; joining an emoji already there, or
    // repeating one's own, is always taken.
    void reactionsAreBoundedPerPersonAndPerMessage()
    {
        BoundsFixture f;
        QStringList people{f.second};
        QList<QString> tokens{f.secondToken};
        for (const auto &name : {u"ada"_s, u"bob"_s, u"cy"_s}) {
            people.append(f.stranger(name));
            tokens.append(f.tokenOf(people.last()));
        }
        const auto created = f.call("POST", u"/dm/channel/create"_s,
                                    {{u"participant_ids"_s, QJsonArray::fromStringList(people)},
                                     {u"is_group_chat"_s, true},
                                     {u"name"_s, u"Hikers"_s}},
                                    f.demoToken);
        QCOMPARE(created.status, 201);
        const auto messages = u"/dm/channel/%1/message"_s.arg(created.body[u"channel_id"_s].toString());
        const auto sent = f.call("POST", messages, {{u"content"_s, u"Hi all"_s}}, f.demoToken);
        const auto reaction = u"%1/%2/reaction"_s.arg(messages, sent.body[u"message_id"_s].toString());
        const auto react = [&](const QString &token, int emoji) {
            return f.call("POST", reaction, {{u"emoji"_s, u"e%1"_s.arg(emoji)}}, token).status;
        };
        const auto perPerson = int(FieldLimits::kReactionsPerPerson);
        const auto perMessage = int(FieldLimits::kReactionsPerMessage);
        int next = 0;
        for (int i = 0; i < perPerson; ++i)
            QCOMPARE(react(tokens[0], next++), 200);
        QCOMPARE(react(tokens[0], next), 400);
        QCOMPARE(react(tokens[0], 0), 200);
        for (qsizetype person = 1; next < perMessage; ++person) {
            for (int i = 0; i < perPerson && next < perMessage; ++i)
                QCOMPARE(react(tokens[person], next++), 200);
        }
        QCOMPARE(react(f.demoToken, next), 400);
        QCOMPARE(react(f.demoToken, 0), 200);
        const auto *area = f.backend->area<standin::DirectMessagesArea>();
        const auto &stored = area->channels.value(created.body[u"channel_id"_s].toString()).messages.last();
        QCOMPARE(stored.value(u"reactions"_s).toArray().size(), perMessage);
    }

    // A group's name is a name; a one-to-one conversation has none of its
    // opener's choosing.
    void aGroupNameIsBoundedAndADirectChannelTakesNone()
    {
        BoundsFixture f;
        const auto ada = f.stranger(u"ada"_s);
        const auto create = [&](const QString &name, bool group) {
            return f.call("POST", u"/dm/channel/create"_s,
                          {{u"participant_ids"_s, QJsonArray{group ? f.second : ada, ada}},
                           {u"is_group_chat"_s, group},
                           {u"name"_s, name}},
                          f.demoToken);
        };
        QCOMPARE(create(longText(FieldLimits::kGroupNameChars + 1), true).status, 400);
        QCOMPARE(create(QString(16 * 1024 * 1024, u'x'), true).status / 100, 4);
        const auto group = create(longText(FieldLimits::kGroupNameChars), true);
        QCOMPARE(group.status, 201);
        QCOMPARE(group.body[u"name"_s].toString(), longText(FieldLimits::kGroupNameChars));
        const auto direct = create(u"Ada"_s, false);
        QCOMPARE(direct.status, 201);
        QVERIFY(direct.body[u"name"_s].isNull());
    }

    // What others read on a person's profile and in the group rooms' list.
    void aBioAndARoomNameAreBounded()
    {
        BoundsFixture f;
        QCOMPARE(
            f.call("PUT", u"/updateUserInfo"_s, {{u"bio"_s, longText(FieldLimits::kBioChars + 1)}}, f.demoToken).status,
            400);
        QCOMPARE(
            f.call("PUT", u"/updateUserInfo"_s, {{u"bio"_s, longText(FieldLimits::kBioChars)}}, f.demoToken).status,
            200);
        const auto room = [&](qsizetype length) {
            return f
                .call("POST", u"/video/room/create"_s,
                      {{u"room_name"_s, longText(length)},
                       {u"room_type"_s, u"GROUP"_s},
                       {u"max_participants"_s, 4},
                       {u"is_public"_s, true}},
                      f.demoToken)
                .status;
        };
        QCOMPARE(room(FieldLimits::kRoomNameChars + 1), 400);
        QCOMPARE(room(FieldLimits::kRoomNameChars), 201);
    }

    // A picture on a person's record comes from the service itself.
    void picturesOnlyFromTheServicesOwnHosts_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("status");
        for (const auto &key : {u"avatar_url"_s, u"profile_picture"_s}) {
            const auto row = [&key](const char *name) -> QTestData & {
                return QTest::addRow("%s %s", qPrintable(key), name);
            };
            row("file") << key << u"file:///etc/passwd"_s << 400;
            row("script") << key << u"javascript:alert(1)"_s << 400;
            row("other host") << key << u"https://tracker.example/p.png"_s << 400;
            row("credentials") << key << u"http://me:pw@{origin-host}/p.png"_s << 400;
            row("own") << key << u"{origin}/media/avatars/demo.svg"_s << 200;
            row("cleared") << key << QString() << 200;
        }
    }
    void picturesOnlyFromTheServicesOwnHosts()
    {
        QFETCH(QString, key);
        QFETCH(QString, address);
        QFETCH(int, status);
        BoundsFixture f;
        const auto origin = f.backend.http().origin();
        address.replace(u"{origin}"_s, origin).replace(u"{origin-host}"_s, QUrl(origin).authority());
        QCOMPARE(f.call("PUT", u"/updateUserInfo"_s, {{key, address}}, f.demoToken).status, status);
        const auto stored = f.backend->area<standin::UsersArea>()->people.value(f.demo).avatarUrl;
        QCOMPARE(stored == address, status == 200);
    }

    // The storage takes bytes only at an address it signed, before it
    // expires, once; what it holds never changes.
    void uploadAddressesAreSignedExpiringAndSingleUse()
    {
        BoundsFixture f;
        const auto channel = f.channelWith(f.second, f.demoToken);
        const auto address = [&] {
            return f
                .call("POST", u"/dm/audio/upload-url"_s,
                      {{u"channel_id"_s, channel}, {u"duration_seconds"_s, 4.0}, {u"content_type"_s, u"audio/mp4"_s}},
                      f.demoToken)
                .body;
        };
        const auto first = address();
        const auto upload = first[u"upload_url"_s].toString();
        const auto publicUrl = first[u"public_url"_s].toString();
        QVERIFY(upload.startsWith(publicUrl + u'?'));
        QCOMPARE(f.send("PUT", publicUrl, "stranger's bytes", {}, "audio/mp4").status, 403);
        QUrl forged(upload);
        forged.setPath(forged.path() + u"x"_s);
        QCOMPARE(f.send("PUT", forged.toString(), "stranger's bytes", {}, "audio/mp4").status, 403);
        QCOMPARE(f.send("PUT", upload, "the note", {}, "audio/mp4").status, 200);
        QCOMPARE(f.send("PUT", upload, "stranger's bytes", {}, "audio/mp4").status, 403);
        const auto stored = f.send("GET", publicUrl, {}, {});
        QCOMPARE(stored.status, 200);
        QCOMPARE(stored.bytes, QByteArray("the note"));

        QCOMPARE(f.send("PUT", address()[u"upload_url"_s].toString(),
                        QByteArray(qsizetype(FieldLimits::kDmMediaBytes) + 1, 'x'), {}, "audio/mp4")
                     .status,
                 413);
        const auto late = address()[u"upload_url"_s].toString();
        f.services.clock().advance(standin::DirectMessagesArea::kUploadLifetimeMs + 1000);
        QCOMPARE(f.send("PUT", late, "late", {}, "audio/mp4").status, 403);
        QCOMPARE(f.backend->area<standin::DirectMessagesArea>()->storage.size(), 1);
    }

    // Only people of one conversation, or friends, ring each other, and not
    // in a storm.
    void callsOnlyBetweenPeopleWhoTalkAndNotInAStorm()
    {
        BoundsFixture f;
        const auto stranger = f.stranger(u"mallory"_s);
        const auto ring = [&](const QString &token, const QString &callee) {
            return f
                .call("POST", u"/call/initiate"_s, {{u"callee_user_id"_s, callee}, {u"call_type"_s, u"video"_s}}, token)
                .status;
        };
        QCOMPARE(ring(f.tokenOf(stranger), f.demo), 403);
        QCOMPARE(ring(f.demoToken, f.second), 403);
        // Friends without a conversation yet ring each other (from a profile).
        f.backend->area<standin::FriendsArea>()->makeFriends(stranger, f.demo);
        QCOMPARE(ring(f.tokenOf(stranger), f.demo), 201);
        f.channelWith(f.second, f.demoToken);
        for (int i = 0; i < standin::CallsArea::kCallsPerWindow; ++i)
            QCOMPARE(ring(f.demoToken, f.second), 201);
        QCOMPARE(ring(f.demoToken, f.second), 429);
        f.services.clock().advance(standin::CallsArea::kCallWindowMs);
        QCOMPARE(ring(f.demoToken, f.second), 201);
    }

    // A public group room of two gives places to two, its creator among
    // them, and to one who left only while a place is free.
    void aGroupRoomGivesNoMorePlacesThanItHas()
    {
        BoundsFixture f;
        const auto created = f.call("POST", u"/video/room/create"_s,
                                    {{u"room_name"_s, u"Two"_s},
                                     {u"room_type"_s, u"GROUP"_s},
                                     {u"max_participants"_s, 2},
                                     {u"is_public"_s, true}},
                                    f.demoToken);
        QVERIFY2(created.status / 100 == 2, created.bytes.constData());
        const auto roomId = created.body[u"room"_s][u"room_id"_s].toString();
        const auto join = [&](const QString &token) {
            return f.call("POST", u"/video/room/join"_s, {{u"room_id"_s, roomId}}, token).status;
        };
        QCOMPARE(join(f.secondToken), 200);
        QCOMPARE(join(f.tokenOf(f.stranger(u"carol"_s))), 403);
        QCOMPARE(join(f.demoToken), 200);
        QCOMPARE(f.call("POST", u"/video/room/leave"_s, {{u"room_id"_s, roomId}}, f.secondToken).status, 200);
        QCOMPARE(join(f.tokenOf(u"stranger-carol"_s)), 200);
        QCOMPARE(join(f.secondToken), 403);
    }

    // Whether an address has an account is asked before signing in, so
    // without a token: a list of addresses is not walked through it.
    void accountLookupsAreBounded()
    {
        BoundsFixture f;
        const auto lookup = [&](int i) {
            return f.call("POST", u"/checkUserExists"_s, {{u"email"_s, u"person%1@example.com"_s.arg(i)}}, {}).status;
        };
        for (int i = 0; i < standin::SigninEmailArea::kLookupsPerWindow; ++i)
            QCOMPARE(lookup(i), 200);
        QCOMPARE(lookup(100), 429);
        f.services.clock().advance(standin::SigninEmailArea::kLookupWindowMs);
        QCOMPARE(lookup(101), 200);
    }

    // An e-mail address belongs to one account; two people who ask each
    // other are friends.
    void addressesAndCrossingRequests()
    {
        BoundsFixture f;
        const auto secondEmail = f.backend->second().email;
        QCOMPARE(f.call("PUT", u"/updateUserInfo"_s, {{u"email"_s, secondEmail.toUpper()}}, f.demoToken).status, 409);
        QVERIFY(f.backend->area<standin::UsersArea>()->people.value(f.demo).email != secondEmail.toUpper());

        const auto ada = f.stranger(u"ada"_s);
        const auto adaToken = f.tokenOf(ada);
        QCOMPARE(f.call("POST", u"/friend-request/send"_s, {{u"to_user_id"_s, ada}}, f.demoToken).status, 201);
        const auto crossing = f.call("POST", u"/friend-request/send"_s, {{u"to_user_id"_s, f.demo}}, adaToken);
        QCOMPARE(crossing.status, 201);
        QCOMPARE(crossing.body[u"status"_s].toString(), u"accepted"_s);
        auto *friends = f.backend->area<standin::FriendsArea>();
        QVERIFY(friends->friends.value(f.demo).contains(ada));
        QVERIFY(friends->friends.value(ada).contains(f.demo));
        const auto pending = f.call("GET", u"/friend-requests"_s, {}, adaToken).body;
        QVERIFY(pending[u"received"_s].toArray().isEmpty() && pending[u"sent"_s].toArray().isEmpty());
    }
};

QTEST_MAIN(TestStandinSocialBounds)
#include "tst_standin_social_bounds.moc"
