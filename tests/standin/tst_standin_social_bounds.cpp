// The stand-in's social routes against a hostile person with an account:
// sizes past the shared limits, pictures from hosts of their choosing, calls
// to strangers and call storms, another person's stored voice note, a group
// room past its size, another person's e-mail address, crossing requests.
#include "routes_calls.h"
#include "routes_direct_messages.h"
#include "routes_friends.h"
#include "routes_identity.h"
#include "routes_parties.h"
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

// The parts of a reply that outlive it. Bytes hold the raw payload and suit downloads; body stays
// an empty object when the payload is not a JSON object, and status is 0 when no HTTP status came
// back.
struct BoundsAnswer
{
    int status = 0;
    QJsonObject body;
    QByteArray bytes;
};

// Members are initialised in the order they are declared, so backend has to stand above the ids
// and tokens that are read from it. They are destroyed in reverse, which takes the network manager
// down before the backend it talks to.
struct BoundsFixture
{
    test::TestServices services;
    test::TestBackend backend;
    QNetworkAccessManager network;
    QString demo = backend->demo().userId;
    QString second = backend->second().userId;
    QString demoToken = backend->demoToken();
    QString secondToken = backend->secondToken();

    // An address that begins with a slash is put behind the backend's origin; any other is used
    // whole, so that a signed upload address can be sent back exactly as it was given. An empty
    // token leaves the Authorization header out, which is how a caller who has not signed in is
    // played.
    BoundsAnswer send(const QByteArray &method, const QString &address, const QByteArray &body, const QString &token,
                      const QByteArray &contentType = "application/json")
    {
        QNetworkRequest request(QUrl(address.startsWith(u'/') ? backend.http().origin() + address : address));
        request.setRawHeader("Content-Type", contentType);
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        auto *reply = network.sendCustomRequest(request, method, body);
        // On a timeout the macro runs a bare return, which a function returning a BoundsAnswer
        // cannot contain, so it sits in a lambda of its own. The return leaves only that lambda:
        // the test is marked as failed, yet the lines below still run.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), TOVANA_TEST_WAIT_MS); }();
        BoundsAnswer answer;
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // readAll empties the reply, so the bytes are kept first and the JSON is parsed from that
        // copy. Refusals such as 400 or 413 pass through here like any other answer, since the
        // tests compare their status.
        answer.bytes = reply->readAll();
        answer.body = QJsonDocument::fromJson(answer.bytes).object();
        reply->deleteLater();
        return answer;
    }
    // The body is always sent, even for GET: an empty object goes out as the two characters {}.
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
        // The person is written straight into the users area, so no sign-up route or its limits
        // take part. The id is fixed by the name, "stranger-ada" for ada, so a second call with
        // the same name replaces the record instead of adding another.
        backend->area<standin::UsersArea>()->people.insert(person.userId, person);
        return person.userId;
    }
    QString tokenOf(const QString &userId) { return backend->tokens().issue(userId, userId + u"@example.com"_s); }
    // The token's owner opens the channel and only the other person is listed. If the creation is
    // refused the answer has no channel_id and the result is an empty string, so a test that
    // depends on the channel may want to check it.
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
    // The letter a is one UTF-16 unit, one code point and one UTF-8 byte, so the text has the
    // wanted length however a limit counts.
    return QString(length, u'a');
}

} // namespace

// Each slot, and each data row, builds its own BoundsFixture. Spent budgets, a clock moved forward
// and stored messages therefore never carry over from one case to the next.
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
        // The longest text allowed must pass, which together with the refusal above pins the limit
        // to the exact character. This message is also the one that the edit and the reactions
        // below are aimed at.
        const auto sent = f.call("POST", messages, {{u"content"_s, longText(FieldLimits::kMessageChars)}}, f.demoToken);
        QCOMPARE(sent.status, 201);
        const auto message = u"%1/%2"_s.arg(messages, sent.body[u"message_id"_s].toString());
        // Editing is a second way to put text in front of others, so it has to keep the same limit
        // as sending. The expected time is null because this message has not been edited before.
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
        // One emoji to the eye, but four joined by three zero-width joiners: 7 code points, or 11
        // UTF-16 units. The reaction limit must leave room for such a sequence and not only for a
        // single character.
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
        // Names can be written through two routes, and both must apply the limit; this one tries
        // the last name where the update above tried the first.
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
        // people and tokens run in parallel, so tokens[0] belongs to the second account and the
        // strangers follow. The demo account creates the group and is left out of both lists,
        // because it has to reach the end of the test without a reaction of its own.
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
        // The server takes any short text as an emoji, so e0, e1 and so on serve as different
        // ones.
        const auto react = [&](const QString &token, int emoji) {
            return f.call("POST", reaction, {{u"emoji"_s, u"e%1"_s.arg(emoji)}}, token).status;
        };
        const auto perPerson = int(FieldLimits::kReactionsPerPerson);
        const auto perMessage = int(FieldLimits::kReactionsPerMessage);
        // next is the first emoji nobody has used yet. It moves on only with reactions that are
        // expected to be taken, so after the first loop it equals perPerson, and the refused
        // attempt below leaves it unused.
        int next = 0;
        for (int i = 0; i < perPerson; ++i)
            QCOMPARE(react(tokens[0], next++), 200);
        QCOMPARE(react(tokens[0], next), 400);
        QCOMPARE(react(tokens[0], 0), 200);
        // The others fill the message up to its own limit. With limits of 3 and 8, for example,
        // the first person holds e0 to e2, the next adds e3 to e5, and the one after adds e6 and
        // e7. The four tokens suffice only while the message limit is at most four times the
        // personal one; beyond that more strangers are needed above.
        for (qsizetype person = 1; next < perMessage; ++person) {
            for (int i = 0; i < perPerson && next < perMessage; ++i)
                QCOMPARE(react(tokens[person], next++), 200);
        }
        // This person has no reactions yet, so only the limit of the message can refuse the new
        // emoji. Joining e0 then succeeds, as it adds no different emoji to the message.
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
        // For a one-to-one channel the array names ada twice, and the creation must still succeed
        // as a conversation with one other person. For a group it names the second account and
        // ada.
        const auto create = [&](const QString &name, bool group) {
            return f.call("POST", u"/dm/channel/create"_s,
                          {{u"participant_ids"_s, QJsonArray{group ? f.second : ada, ada}},
                           {u"is_group_chat"_s, group},
                           {u"name"_s, name}},
                          f.demoToken);
        };
        QCOMPARE(create(longText(FieldLimits::kGroupNameChars + 1), true).status, 400);
        // A name of 16 Mi characters makes the whole request huge, so it may be turned away for
        // its size before the name is looked at. Any status from 400 to 499 is accepted for that
        // reason.
        QCOMPARE(create(QString(16 * 1024 * 1024, u'x'), true).status / 100, 4);
        const auto group = create(longText(FieldLimits::kGroupNameChars), true);
        QCOMPARE(group.status, 201);
        QCOMPARE(group.body[u"name"_s].toString(), longText(FieldLimits::kGroupNameChars));
        const auto direct = create(u"Ada"_s, false);
        QCOMPARE(direct.status, 201);
        // isNull holds only for a JSON null that is really there; a key left out would read as
        // undefined and fail. The answer must therefore carry the name field, without the "Ada"
        // that was sent.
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
        // Both keys are accepted by the same route, so each address is tried under each of them,
        // giving 14 rows such as "avatar_url file".
        for (const auto &key : {u"avatar_url"_s, u"profile_picture"_s}) {
            const auto row = [&key](const char *name) -> QTestData & {
                return QTest::addRow("%s %s", qPrintable(key), name);
            };
            row("file") << key << u"file:///etc/passwd"_s << 400;
            row("script") << key << u"javascript:alert(1)"_s << 400;
            row("other host") << key << u"https://tracker.example/p.png"_s << 400;
            // The words in braces are filled in by the test itself, because the backend and its
            // port do not exist yet when the rows are made. Here host and port are the service's
            // own, so only the user name and password set the address apart.
            row("credentials") << key << u"http://me:pw@{origin-host}/p.png"_s << 400;
            row("own host, another port") << key << u"http://{host}:{other-port}/p.png"_s << 400;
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
        address.replace(u"{origin}"_s, origin)
            .replace(u"{origin-host}"_s, QUrl(origin).authority())
            .replace(u"{host}"_s, QUrl(origin).host())
            .replace(u"{other-port}"_s, QString::number(QUrl(origin).port() + 1));
        QCOMPARE(f.call("PUT", u"/updateUserInfo"_s, {{key, address}}, f.demoToken).status, status);
        const auto stored = f.backend->area<standin::UsersArea>()->people.value(f.demo).avatarUrl;
        // Both keys end up in avatarUrl, so one field is enough to check. A refused address must
        // not have been stored despite the error, and an accepted one must be stored unchanged;
        // for the cleared row, that means empty.
        QCOMPARE(stored == address, status == 200);
    }

    // The storage takes bytes only at an address it signed, before it
    // expires, once; what it holds never changes.
    void uploadAddressesAreSignedExpiringAndSingleUse()
    {
        BoundsFixture f;
        const auto channel = f.channelWith(f.second, f.demoToken);
        // Each call asks for a fresh address, which the later steps need because a used one cannot
        // be tried again.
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
        // The query with its signature stays as issued and only the path grows by one letter, so
        // the refusal shows that the signature covers the path.
        forged.setPath(forged.path() + u"x"_s);
        QCOMPARE(f.send("PUT", forged.toString(), "stranger's bytes", {}, "audio/mp4").status, 403);
        // No token goes with the upload: the signed address alone is the permission.
        QCOMPARE(f.send("PUT", upload, "the note", {}, "audio/mp4").status, 200);
        QCOMPARE(f.send("PUT", upload, "stranger's bytes", {}, "audio/mp4").status, 403);
        const auto stored = f.send("GET", publicUrl, {}, {});
        QCOMPARE(stored.status, 200);
        QCOMPARE(stored.bytes, QByteArray("the note"));

        // One byte over the limit, sent to an unused address so that the size is the only ground
        // for refusal.
        QCOMPARE(f.send("PUT", address()[u"upload_url"_s].toString(),
                        QByteArray(qsizetype(FieldLimits::kDmMediaBytes) + 1, 'x'), {}, "audio/mp4")
                     .status,
                 413);
        const auto late = address()[u"upload_url"_s].toString();
        // The services' clock is moved one second past the lifetime, so expiry is tested without
        // waiting.
        f.services.clock().advance(standin::DirectMessagesArea::kUploadLifetimeMs + 1000);
        QCOMPARE(f.send("PUT", late, "late", {}, "audio/mp4").status, 403);
        // Of the six uploads tried, only "the note" may have left anything in the storage.
        QCOMPARE(f.backend->area<standin::DirectMessagesArea>()->storage.size(), 1);
    }

    // A call reaches friends, someone met in a one-to-one call, or someone
    // who has written in a conversation with the caller: opening an empty
    // conversation with a stranger, or writing into it alone, rings nobody.
    // And not in a storm.
    void callsReachOnlyPeopleWhoAnsweredAndNotInAStorm()
    {
        BoundsFixture f;
        const auto stranger = f.stranger(u"mallory"_s);
        const auto strangerToken = f.tokenOf(stranger);
        const auto ring = [&](const QString &token, const QString &callee) {
            return f
                .call("POST", u"/call/initiate"_s, {{u"callee_user_id"_s, callee}, {u"call_type"_s, u"video"_s}}, token)
                .status;
        };
        const auto write = [&](const QString &channel, const QString &token) {
            return f.call("POST", u"/dm/channel/%1/message"_s.arg(channel), {{u"content"_s, u"hello"_s}}, token).status;
        };
        QCOMPARE(ring(strangerToken, f.demo), 403);
        const auto channel = f.channelWith(f.demo, strangerToken);
        QVERIFY(!channel.isEmpty());
        QCOMPARE(ring(strangerToken, f.demo), 403);
        QCOMPARE(write(channel, strangerToken), 201);
        QCOMPARE(ring(strangerToken, f.demo), 403);
        // The stranger wrote: they may be rung; once answered, both ways.
        QCOMPARE(ring(f.demoToken, stranger), 201);
        // The demo account's reply is what opens the way for the stranger. Up to here the same
        // call was refused with no channel, with an empty one and with only the stranger's own
        // words in it.
        QCOMPARE(write(channel, f.demoToken), 201);
        QCOMPARE(ring(strangerToken, f.demo), 201);
        // A group the stranger made with the second person is no answer either.
        const auto group = f.call("POST", u"/dm/channel/create"_s,
                                  {{u"participant_ids"_s, QJsonArray{f.second, f.demo}}, {u"is_group_chat"_s, true}},
                                  strangerToken);
        QCOMPARE(group.status, 201);
        QCOMPARE(write(group.body[u"channel_id"_s].toString(), strangerToken), 201);
        QCOMPARE(ring(strangerToken, f.second), 403);

        // Friends, and people who met in a call, ring each other without a word yet.
        const auto ada = f.stranger(u"ada"_s);
        f.backend->area<standin::FriendsArea>()->makeFriends(ada, f.demo);
        QCOMPARE(ring(f.tokenOf(ada), f.demo), 201);
        const auto bob = f.stranger(u"bob"_s);
        // The room is created directly in its area, which stands for an earlier one-to-one call
        // between bob and the second account; they share no channel and no friendship.
        f.backend->area<standin::VideoRoomsArea>()->createRoom(u"1on1"_s, {bob, f.second});
        QCOMPARE(ring(f.tokenOf(bob), f.second), 201);

        const auto withSecond = f.channelWith(f.second, f.demoToken);
        // Without this message from the second account the calls below would be refused with 403,
        // and the limit would never be reached.
        QCOMPARE(write(withSecond, f.secondToken), 201);
        // One fewer than the limit, because the demo account already rang the stranger above and
        // the clock has not moved since. The calls it received from others do not count against
        // it.
        for (int i = 0; i < standin::CallsArea::kCallsPerWindow - 1; ++i)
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
        // On a failure the server's answer is printed, which tells why the room was not created.
        QVERIFY2(created.status / 100 == 2, created.bytes.constData());
        const auto roomId = created.body[u"room"_s][u"room_id"_s].toString();
        const auto join = [&](const QString &token) {
            return f.call("POST", u"/video/room/join"_s, {{u"room_id"_s, roomId}}, token).status;
        };
        QCOMPARE(join(f.secondToken), 200);
        QCOMPARE(join(f.tokenOf(f.stranger(u"carol"_s))), 403);
        // The creator has held a place since the creation, so joining succeeds although the room
        // is full and takes no further place.
        QCOMPARE(join(f.demoToken), 200);
        QCOMPARE(f.call("POST", u"/video/room/leave"_s, {{u"room_id"_s, roomId}}, f.secondToken).status, 200);
        // Carol was added to the people a few lines up, so her id is written out here instead of
        // calling stranger again. She takes the freed place, which is why the second account
        // cannot come back.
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
        // The limit counts requests, not addresses that were found: each lookup so far named a
        // different one.
        QCOMPARE(lookup(100), 429);
        f.services.clock().advance(standin::SigninEmailArea::kLookupWindowMs);
        QCOMPARE(lookup(101), 200);
    }

    // Each caller has a lookup budget of their own: a stranger who spends
    // theirs on wrong share codes or addresses locks out nobody else. The
    // code resend, which also tells an address with an account from one
    // without, has a budget too.
    void lookupLimitsAreEachCallersOwn()
    {
        BoundsFixture f;
        const auto strangerToken = f.tokenOf(f.stranger(u"mallory"_s));
        const auto party = [&](const QString &code, const QString &token) {
            return f.call("GET", u"/party/info/"_s + code, {}, token).status;
        };
        const auto account = [&](const QString &token) {
            return f.call("POST", u"/checkUserExists"_s, {{u"email"_s, u"someone@example.com"_s}}, token).status;
        };
        for (int i = 0; i < standin::PartiesArea::kLookupMissesPerWindow; ++i)
            QCOMPARE(party(u"WRONG%1"_s.arg(i), strangerToken), 404);
        // The same code gives 429 to the caller who used up their misses and 404 to the others,
        // including one with no token, so the count is kept for each caller.
        QCOMPARE(party(u"WRONGX"_s, strangerToken), 429);
        QCOMPARE(party(u"WRONGX"_s, f.demoToken), 404);
        QCOMPARE(party(u"WRONGX"_s, {}), 404);
        // The stranger has no share code misses left but still gets every account lookup, so the
        // two budgets are separate.
        for (int i = 0; i < standin::SigninEmailArea::kLookupsPerWindow; ++i)
            QCOMPARE(account(strangerToken), 200);
        QCOMPARE(account(strangerToken), 429);
        QCOMPARE(account(f.demoToken), 200);
        QCOMPARE(account({}), 200);

        // This route picks its action from the X-Amz-Target header, which send cannot set, so the
        // request is built here. The result is the error's __type, and it would be empty for an
        // answer without one.
        const auto resend = [&](const QString &email) {
            QNetworkRequest request(QUrl(f.backend.http().origin() + u"/identity"_s));
            request.setRawHeader("Content-Type", "application/x-amz-json-1.1");
            request.setRawHeader("X-Amz-Target", "AWSCognitoIdentityProviderService.ResendConfirmationCode");
            const QJsonObject body{{u"ClientId"_s, f.backend->area<standin::IdentityArea>()->clientId},
                                   {u"Username"_s, email}};
            auto *reply = f.network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
            [&] { QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), TOVANA_TEST_WAIT_MS); }();
            // The reply is destroyed only when control returns to the event loop, so it can still
            // be read on the next line.
            reply->deleteLater();
            return QJsonDocument::fromJson(reply->readAll()).object().value(u"__type"_s).toString();
        };
        for (int i = 0; i < standin::IdentityArea::kResendsPerWindow; ++i)
            QCOMPARE(resend(u"person%1@example.com"_s.arg(i)), u"UserNotFoundException"_s);
        // Lookups of unknown addresses have spent the budget, and an address with an account now
        // gets the limit error instead of an answer that would tell it apart. Once the window has
        // passed it answers differently from an unknown one.
        QCOMPARE(resend(f.backend->demo().email), u"LimitExceededException"_s);
        f.services.clock().advance(standin::IdentityArea::kResendWindowMs);
        QCOMPARE(resend(f.backend->demo().email), u"InvalidParameterException"_s);
    }

    // What one person stores and sends is bounded for them alone: messages
    // and upload addresses a minute, the bytes the storage keeps, invites.
    void onePersonsSendingIsBounded()
    {
        BoundsFixture f;
        const auto channel = f.channelWith(f.second, f.demoToken);
        const auto write = [&](const QString &token) {
            return f.call("POST", u"/dm/channel/%1/message"_s.arg(channel), {{u"content"_s, u"hi"_s}}, token).status;
        };
        for (int i = 0; i < standin::DirectMessagesArea::kMessagesPerWindow; ++i)
            QCOMPARE(write(f.demoToken), 201);
        QCOMPARE(write(f.demoToken), 429);
        QCOMPARE(write(f.secondToken), 201);
        f.services.clock().advance(standin::DirectMessagesArea::kSendWindowMs);
        QCOMPARE(write(f.demoToken), 201);

        auto *messages = f.backend->area<standin::DirectMessagesArea>();
        // The allowance is cut to ten bytes so that a few short uploads can reach it.
        messages->storedBytesPerPerson = 10;
        // Returns the status of the step that refused: 429 can come from asking for the address,
        // 413 from sending the bytes to it.
        const auto upload = [&](const QString &token, const QByteArray &bytes) {
            const auto address = f.call("POST", u"/dm/image/upload-url"_s,
                                        {{u"channel_id"_s, channel}, {u"content_type"_s, u"image/png"_s}}, token);
            if (address.status != 200)
                return address.status;
            return f.send("PUT", address.body[u"upload_url"_s].toString(), bytes, {}, "image/png").status;
        };
        // Six bytes are stored; five more would make 11 and are refused, while four make exactly
        // 10 and fit. The refused five must not be counted, and the second account has ten bytes
        // of its own.
        QCOMPARE(upload(f.demoToken, "123456"), 200);
        QCOMPARE(upload(f.demoToken, "12345"), 413);
        QCOMPARE(upload(f.demoToken, "1234"), 200);
        QCOMPARE(upload(f.secondToken, "1234567890"), 200);
        // Starts at 3 because the demo account has already asked for three addresses, the one
        // whose upload was refused among them. The uploads are empty since its storage is full,
        // and nothing may add to it.
        for (int i = 3; i < standin::DirectMessagesArea::kUploadsPerWindow; ++i)
            QCOMPARE(upload(f.demoToken, {}), 200);
        QCOMPARE(upload(f.demoToken, {}), 429);

        auto *parties = f.backend->area<standin::PartiesArea>();
        // The party and the friendship are made directly in their areas, so only the invites below
        // are counted. Inviting the same friend again is accepted but uses up the budget each
        // time.
        const auto partyId = parties->createParty(f.demo, u"make_friends"_s);
        f.backend->area<standin::FriendsArea>()->makeFriends(f.demo, f.second);
        const auto invite = [&] {
            return f.call("POST", u"/party/%1/invite"_s.arg(partyId), {{u"friend_user_id"_s, f.second}}, f.demoToken)
                .status;
        };
        for (int i = 0; i < standin::PartiesArea::kInvitesPerWindow; ++i)
            QCOMPARE(invite(), 200);
        QCOMPARE(invite(), 429);
    }

    // An e-mail address belongs to one account; two people who ask each
    // other are friends.
    void addressesAndCrossingRequests()
    {
        BoundsFixture f;
        const auto secondEmail = f.backend->second().email;
        // The address is sent in capitals to show that the comparison ignores case; otherwise the
        // same mailbox could belong to two accounts.
        QCOMPARE(f.call("PUT", u"/updateUserInfo"_s, {{u"email"_s, secondEmail.toUpper()}}, f.demoToken).status, 409);
        QVERIFY(f.backend->area<standin::UsersArea>()->people.value(f.demo).email != secondEmail.toUpper());

        const auto ada = f.stranger(u"ada"_s);
        const auto adaToken = f.tokenOf(ada);
        QCOMPARE(f.call("POST", u"/friend-request/send"_s, {{u"to_user_id"_s, ada}}, f.demoToken).status, 201);
        // Ada's request meets the one already waiting in the other direction, so it acts as an
        // acceptance. The friendship must then be recorded on both sides, and neither request may
        // stay pending for her.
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

// Runs every private slot as a test, with the _data slot feeding the one of the same name. The
// class is defined in this source file, so the moc output has to be included after it.
QTEST_MAIN(TestStandinSocialBounds)
#include "tst_standin_social_bounds.moc"
