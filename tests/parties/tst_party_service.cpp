#include "foundation/env_config.h"
#include "foundation/http_transport.h"
#include "foundation/json_read.h"
#include "foundation/party_service.h"
#include "foundation/public_party_service.h"
#include "foundation/toast_hub.h"
#include "platform/connectivity.h"

#include "log_capture.h"
#include "routes_direct_messages.h"
#include "routes_friends.h"
#include "routes_parties.h"
#include "routes_video_matchmaking.h"
#include "task_probe.h"
#include "test_backend.h"
#include "test_services.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

namespace {

// A new operation needs a case in both perform() and pathOf(). Without them perform() falls
// through to an empty Outcome, and pathOf() builds a path that ends in a bare slash, such as
// "/party/p-1/".
enum class Op { Create, Join, Status, Start, Invite, Mute, Leave };

// No test creates a party with this id, so calls that use it rely on a scripted answer or on the
// request not being sent.
const QString kScriptedParty = u"p-1"_s;

// What one operation ended with: "answer" or "none" (or "true"/"false").
struct Outcome
{
    // Create, Join, Status and Start give "answer" or "none"; Invite, Mute and Leave return a bool
    // and give "true" or "false".
    QString result;
    // Filled by Op::Status alone, and empty there too when the service gave no answer.
    std::optional<PartyStatusAnswer> status;
};

} // namespace

// QFETCH and addColumn carry the value in a QVariant, which needs the type registered. The macro
// specialises a global template, so it stands outside the unnamed namespace.
Q_DECLARE_METATYPE(Op)

class TestPartyService : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestServices> _services;
    std::unique_ptr<TestBackend> _backend;
    // Shared with Connectivity, and kept here so that a test can go offline after init() has set
    // it online.
    std::shared_ptr<FakeConnectivity> _connectivity;

    standin::StandinBackend &backend() { return **_backend; }
    // Writes through this reference land in the state the routes answer from: a status set here is
    // what the next getPartyStatus reads.
    standin::PartiesArea &parties() { return *backend().area<standin::PartiesArea>(); }

    // Turns a coroutine into a plain blocking call, so results can be checked inline. Waiting may
    // move the virtual clock a little, which matters to tests that compare times exactly.
    template<typename T>
    T run(QCoro::Task<T> task)
    {
        return awaitInVirtualTime(_services->clock(), std::move(task));
    }

    Outcome perform(Op op, const QString &partyId, const QString &token);
    static QString pathOf(Op op, const QString &partyId);

    // Keeps the order of emission. Comparing the whole list checks the number of toasts as well as
    // their text, so a doubled toast fails too.
    static QStringList toastsOf(const QSignalSpy &spy)
    {
        QStringList texts;
        for (const auto &call : spy)
            texts.append(call.at(0).toString());
        return texts;
    }

private Q_SLOTS:
    // Qt Test runs this before each data row, not just once per function, so scripts and recorded
    // requests from one row cannot reach the next.
    void init()
    {
        _services = std::make_unique<TestServices>();
        _backend = std::make_unique<TestBackend>();
        _connectivity = std::make_shared<FakeConnectivity>();
        _connectivity->setOnline(true);
        // The instance is static and outlives the test object's members unless cleared, hence the
        // reset to null in cleanup().
        Connectivity::setInstance(_connectivity);
    }
    void cleanup()
    {
        // Runs even when a check failed, since a failing QVERIFY only returns from the test
        // function. The static pointer goes first, then the rest in the reverse order of init().
        Connectivity::setInstance(nullptr);
        _backend.reset();
        _services.reset();
    }

    // A party's whole life against the stand-in's own routes: the leader
    // creates, a friend joins, the leader mutes and starts, the party is
    // matched into a group room, the leader's leave disbands it.
    void partyLifeAgainstTheStandIn()
    {
        const auto leader = backend().demoToken();
        const auto member = backend().secondToken();
        PartyService service(_services->root());
        // Collects toasts for the whole test, which is why the later checks either compare the
        // full list or look at last().
        QSignalSpy toasts(&_services->root().toastHub(), &ToastHub::toastRequested);

        const auto created = run(service.createParty(u"bible_study"_s, leader));
        QVERIFY(created);
        QVERIFY(!created->partyId.isEmpty());
        QVERIFY(!created->lobbyRoomId.isEmpty());
        QCOMPARE(created->members.size(), 1);
        QCOMPARE(created->members.first().userId, backend().demo().userId);
        // Copied out because the later calls, by leader and member alike, address the party by
        // this id.
        const auto partyId = created->partyId;
        QCOMPARE(parties().party(partyId)->shareCode, created->shareCode);

        const auto joined = run(service.joinParty(partyId, member));
        QVERIFY(joined);
        QVERIFY(!joined->isLeader);
        QCOMPARE(joined->lobbyRoomId, created->lobbyRoomId);
        QCOMPARE(joined->members.size(), 2);
        // A second join answers as the first.
        QCOMPARE(run(service.joinParty(partyId, member))->members.size(), 2);
        // A leader who joins their own party is answered as its leader and is not refused.
        QVERIFY(run(service.joinParty(partyId, leader))->isLeader);

        // Only the leader mutes and starts; the member's attempts are refused.
        QVERIFY(!run(service.muteMember(backend().demo().userId, true, partyId, member)));
        QVERIFY(!run(service.startPartyMatchmaking(partyId, member)));
        // Two refusals but one toast: a refused mute stays silent for the user, while a refused
        // start is announced.
        QCOMPARE(toastsOf(toasts), QStringList{u"Failed to start matchmaking"_s});
        QVERIFY(run(service.muteMember(backend().second().userId, true, partyId, leader)));

        auto status = run(service.getPartyStatus(partyId, member));
        QVERIFY(status);
        QCOMPARE(status->status, u"lobby"_s);
        QCOMPARE(status->intent, u"bible_study"_s);
        QCOMPARE(status->shareCode, created->shareCode);
        // The refused mute aimed at the leader left no trace; only the leader's own mute of the
        // friend is listed.
        QCOMPARE(status->mutedMembers, QStringList{backend().second().userId});
        QCOMPARE(status->members.size(), 2);
        QCOMPARE(status->members.at(1).displayName, u"Jamie Rivers"_s);

        QVERIFY(run(service.startPartyMatchmaking(partyId, leader)));
        // Asked at once, before the matching delay has passed, so the party still waits in the
        // queue.
        QCOMPARE(run(service.getPartyStatus(partyId, leader))->status, u"queued"_s);
        // Matching depends on time alone here. Without this step the next status would still read
        // "queued".
        _services->clock().advance(standin::PartiesArea::kMatchAfterMs);
        status = run(service.getPartyStatus(partyId, member));
        QCOMPARE(status->status, u"matched"_s);
        QVERIFY(!status->roomId.isEmpty());
        // One more than the two party members, because the match brings in another participant.
        QCOMPARE(status->totalParticipants, std::optional<int>(3));
        // The matchmaking area holds the group match, Sam's yes already given.
        const auto *matching = backend().area<standin::VideoMatchmakingArea>();
        QVERIFY(matching->matches.contains(status->roomId));
        QVERIFY(matching->matches.value(status->roomId).groupMode);

        QVERIFY(run(service.leaveParty(partyId, leader)));
        // The member never left, yet sees the party ended, since the leader's leave closes it for
        // everyone.
        QCOMPARE(run(service.getPartyStatus(partyId, member))->status, u"disbanded"_s);
        QVERIFY(!run(service.joinParty(partyId, member)));
        // last() skips the toast of the refused start, which is still in the spy.
        QCOMPARE(toastsOf(toasts).last(), u"This party has ended"_s);
    }

    // An invitation is a "__PARTY_INVITE__" message from the inviter in the
    // direct channel with the friend; only members invite, only friends.
    void inviteReachesTheFriendsChannel()
    {
        const auto leader = backend().demoToken();
        PartyService service(_services->root());
        QSignalSpy toasts(&_services->root().toastHub(), &ToastHub::toastRequested);
        // The leader is the only member during this test, which fixes the member_count of 1 in the
        // message below.
        const auto partyId = run(service.createParty(u"make_friends"_s, leader))->partyId;

        // Not friends yet.
        QVERIFY(!run(service.inviteToParty(backend().second().userId, partyId, leader)));
        QCOMPARE(toastsOf(toasts), QStringList{u"Failed to send invite"_s});
        backend().area<standin::FriendsArea>()->makeFriends(backend().demo().userId, backend().second().userId);
        QVERIFY(run(service.inviteToParty(backend().second().userId, partyId, leader)));
        QCOMPARE(toastsOf(toasts).last(), u"Invite sent!"_s);

        const auto *messages = backend().area<standin::DirectMessagesArea>();
        // Stays an empty object when no channel fits, and then the comparisons below fail.
        QJsonObject last;
        // A group chat could hold both people as well, so only a channel that is no group and has
        // both as participants counts.
        for (const auto &channel : messages->channels) {
            if (!channel.isGroupChat && channel.participants.contains(backend().second().userId)
                && channel.participants.contains(backend().demo().userId))
                last = channel.messages.last();
        }
        QCOMPARE(last.value(u"sender_id"_s).toString(), backend().demo().userId);
        // Compared as text and not as parsed JSON, so key order and spacing are part of what is
        // checked. Only the party id varies, put in for %1.
        QCOMPARE(last.value(u"content"_s).toString(),
                 u"__PARTY_INVITE__{\"party_id\":\"%1\",\"intent\":\"make_friends\",\"inviter_name\":\"Demo User\","
                 "\"member_count\":1,\"max_size\":4}"_s.arg(partyId));

        // Someone outside the party cannot invite to it.
        QVERIFY(!run(service.inviteToParty(backend().demo().userId, partyId, backend().secondToken())));
    }

    // An empty toast means that no toast may appear. An empty log means only that the log line is
    // not compared.
    void statusToastAndLog_data()
    {
        QTest::addColumn<Op>("op");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("log");

        // The smallest useful party: an empty member list is still a readable answer.
        const QByteArray party = R"({"party_id":"p-1","share_code":"ABC123","lobby_room_id":"r-1","members":[]})";
        QTest::newRow("create 201 is success") << Op::Create << 201 << party << u"answer"_s << QString() << QString();
        // The log wording tells two failures apart: "failed" with status and body for a refused
        // status, "error" for a success status whose body cannot be read.
        QTest::newRow("create refused") << Op::Create << 500 << QByteArray("boom") << u"none"_s
                                        << u"Failed to create party"_s << u"Create party failed: 500 - boom"_s;
        QTest::newRow("create list body") << Op::Create << 200 << QByteArray("[1]") << u"none"_s
                                          << u"Error creating party"_s << u"Create party error: "_s;
        // One member with a number for a name spoils the whole answer; the party is not returned
        // with that member left out.
        QTest::newRow("create unreadable member")
            << Op::Create << 200 << QByteArray(R"({"party_id":"p","members":[{"display_name":7}]})") << u"none"_s
            << u"Error creating party"_s << u"Create party error: "_s;
        // A text "error" in the refusal becomes the toast itself, while the log keeps the raw
        // body.
        QTest::newRow("join refusal with a text error")
            << Op::Join << 409 << QByteArray(R"({"error":"Party is full"})") << u"none"_s << u"Party is full"_s
            << u"Join party failed: 409 - {\"error\":\"Party is full\"}"_s;
        // The error is used only when it is text. The number 42 is passed over and the general
        // toast appears.
        QTest::newRow("join refusal with a number error")
            << Op::Join << 409 << QByteArray(R"({"error":42})") << u"none"_s << u"Failed to join party"_s
            << u"Join party failed: 409"_s;
        QTest::newRow("join refusal not json") << Op::Join << 500 << QByteArray("<html>") << u"none"_s
                                               << u"Failed to join party"_s << u"Join party failed: 500"_s;
        // Create takes 201 as success, join does not, although both send a POST.
        QTest::newRow("join 201 is no success") << Op::Join << 201 << QByteArray("{}") << u"none"_s
                                                << u"Failed to join party"_s << u"Join party failed: 201"_s;
        QTest::newRow("join empty body") << Op::Join << 200 << QByteArray() << u"none"_s << u"Error joining party"_s
                                         << u"Join party error: "_s;
        // Status shows no toast even when the refusal carries an error text; the failure goes to
        // the log alone.
        QTest::newRow("status refused, silent") << Op::Status << 404 << QByteArray(R"({"error":"x"})") << u"none"_s
                                                << QString() << u"Get party status failed: 404"_s;
        QTest::newRow("status list body, silent")
            << Op::Status << 200 << QByteArray("[]") << u"none"_s << QString() << u"Get party status error: "_s;
        QTest::newRow("start refused") << Op::Start << 403 << QByteArray("no") << u"none"_s
                                       << u"Failed to start matchmaking"_s
                                       << u"Start party matchmaking failed: 403 - no"_s;
        QTest::newRow("start number body") << Op::Start << 200 << QByteArray("5") << u"none"_s
                                           << u"Error starting matchmaking"_s << u"Start party matchmaking error: "_s;
        QTest::newRow("invite refused") << Op::Invite << 400 << QByteArray("bad") << u"false"_s
                                        << u"Failed to send invite"_s << u"Invite to party failed: 400 - bad"_s;
        // Success rests on the status code alone: "not json" would be an error for create, join or
        // start, but an invite's body does not matter. It is also the one success here with a
        // toast.
        QTest::newRow("invite accepted whatever the body")
            << Op::Invite << 200 << QByteArray("not json") << u"true"_s << u"Invite sent!"_s
            << u"🎉 PartyService.inviteToParty: Status 200"_s;
        // Mute logs its refusal without telling the user; leave, in the next row, does neither.
        QTest::newRow("mute refused, no toast")
            << Op::Mute << 403 << QByteArray("x") << u"false"_s << QString() << u"Mute member failed: 403 - x"_s;
        QTest::newRow("leave refused, no toast")
            << Op::Leave << 404 << QByteArray("x") << u"false"_s << QString() << QString();
    }

    // Every failure's toast and log line; an answer only on the success
    // statuses with an object body.
    void statusToastAndLog()
    {
        QFETCH(Op, op);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, result);
        QFETCH(QString, toast);
        QFETCH(QString, log);

        // Reading the status is the only GET among the operations.
        const auto method = op == Op::Status ? QByteArray("GET") : QByteArray("POST");
        // Scripted before the call. The body goes out labelled as JSON even when it is "<html>" or
        // empty, so the client meets malformed content under the expected type.
        backend().http().script(method, pathOf(op, kScriptedParty),
                                standin::Response::text(body, status, "application/json"));
        QSignalSpy toasts(&_services->root().toastHub(), &ToastHub::toastRequested);
        // Has to exist before perform(), since it can only hold what is logged after it starts.
        LogCapture logs;
        const auto outcome = perform(op, kScriptedParty, backend().demoToken());

        QCOMPARE(outcome.result, result);
        // An empty cell is turned into an empty list, not a list with one empty text, so silence
        // is checked strictly.
        QCOMPARE(toastsOf(toasts), toast.isEmpty() ? QStringList() : QStringList{toast});
        if (!log.isEmpty())
            QVERIFY2(logs.anyContains(log), qPrintable(logs.lines().join(u'\n')));
        // The leave row has an empty log cell, which the check above skips, so its silence is
        // checked here.
        if (op == Op::Leave)
            QVERIFY(!logs.anyContains(u"Leave party"_s));
    }

    void offlineSendsNothing_data()
    {
        QTest::addColumn<Op>("op");
        QTest::addColumn<bool>("toasts");
        QTest::newRow("create") << Op::Create << true;
        QTest::newRow("join") << Op::Join << true;
        // The only operation without a toast. Mute and leave do announce being offline, though a
        // refusal from the backend leaves them silent.
        QTest::newRow("status stays silent") << Op::Status << false;
        QTest::newRow("start") << Op::Start << true;
        QTest::newRow("invite") << Op::Invite << true;
        QTest::newRow("mute") << Op::Mute << true;
        QTest::newRow("leave") << Op::Leave << true;
    }

    void offlineSendsNothing()
    {
        QFETCH(Op, op);
        QFETCH(bool, toasts);
        // Overrides the online state from init() before the call is made; the next row's init()
        // puts it back.
        _connectivity->setOnline(false);
        QSignalSpy spy(&_services->root().toastHub(), &ToastHub::toastRequested);
        const auto outcome = perform(op, kScriptedParty, backend().demoToken());
        // Either word will do, because the operations that return a bool report "false" where the
        // others report "none".
        QVERIFY(outcome.result == u"none"_s || outcome.result == u"false"_s);
        QCOMPARE(toastsOf(spy), toasts ? QStringList{u"No Internet Connection"_s} : QStringList());
        // The result alone would look the same for a failed request. The empty request list shows
        // that the call stopped before the network.
        QVERIFY(backend().http().requests().isEmpty());
    }

    // A party id from a message or a link that would leave its path
    // segment is never sent.
    void unsafePartyIdIsNotSent()
    {
        QSignalSpy toasts(&_services->root().toastHub(), &ToastHub::toastRequested);
        // Placed in the path unchanged, this id gives "/party/../user/preferences/join", which
        // resolves to "/user/preferences/join", another endpoint.
        QCOMPARE(perform(Op::Join, u"../user/preferences"_s, backend().demoToken()).result, u"none"_s);
        QCOMPARE(perform(Op::Status, u"p-1/../../x"_s, backend().demoToken()).result, u"none"_s);
        // One toast from two calls: join reports the bad id as an error, status stays silent as it
        // does for its other failures.
        QCOMPARE(toastsOf(toasts), QStringList{u"Error joining party"_s});
        QVERIFY(backend().http().requests().isEmpty());
    }

    // Two headers only, the bearer token among them, and the bodies the
    // endpoints take.
    void requestsCarryTheirBodies()
    {
        const auto token = backend().demoToken();
        // The outcomes are ignored; an empty object is enough for each call to finish, and only
        // the recorded requests matter.
        for (const auto op : {Op::Create, Op::Start, Op::Invite, Op::Mute, Op::Join}) {
            backend().http().script("POST", pathOf(op, kScriptedParty), standin::Response::json(QJsonObject{}));
            perform(op, kScriptedParty, token);
        }
        // Takes the last request to the path, so the newest body is read if a path was called more
        // than once.
        const auto bodyOf = [this](Op op) {
            return QJsonDocument::fromJson(backend().http().requestsTo(pathOf(op, kScriptedParty)).last().body);
        };
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments. The expected values are the fixed arguments that perform() passes.
        QCOMPARE(bodyOf(Op::Create).object(), (QJsonObject{{u"intent"_s, u"make_friends"_s}}));
        QCOMPARE(bodyOf(Op::Start).object(), QJsonObject());
        QCOMPARE(bodyOf(Op::Invite).object(), (QJsonObject{{u"friend_user_id"_s, backend().second().userId}}));
        QCOMPARE(bodyOf(Op::Mute).object(),
                 (QJsonObject{{u"member_user_id"_s, backend().second().userId}, {u"mute"_s, true}}));
        // Join sends no body at all, not even "{}", so the raw bytes are checked instead of parsed
        // JSON.
        QVERIFY(backend().http().requestsTo(pathOf(Op::Join, kScriptedParty)).last().body.isEmpty());
        const auto request = backend().http().requestsTo(u"/party/create"_s).last();
        QCOMPARE(request.header("authorization"), "Bearer " + token.toUtf8());
        QCOMPARE(request.header("content-type"), QByteArray("application/json"));
    }

    void statusReading()
    {
        // A member's picture is kept only from the backend's own hosts.
        const auto own = EnvConfig::backendOrigin().toUtf8() + "/b.png";
        // Each odd value has its check below: numbers among the muted ids, a null and an empty
        // name, a guest flag given as text, a foreign picture. "OWN" is swapped for a picture
        // address on the backend's origin, known only at run time.
        const QByteArray body = QByteArray(R"({"status":"matched","room_id":"room-9","muted_members":[12, "u-2", 3.5],)"
                                           R"("members":[{"user_id":"u-1","display_name":null,"joined_at":"",)"
                                           R"("is_guest":"true","avatar_url":"https://tracker.example/p.png"},)"
                                           R"({"user_id":"u-2","display_name":"","avatar_url":"OWN",)"
                                           R"("joined_at":"2026-03-07T10:00:00Z","is_guest":true}],)"
                                           R"("intent":"emotional_support","share_code":"K7Q2XM"})")
                                    .replace("OWN", own);
        backend().http().script("GET", pathOf(Op::Status, kScriptedParty),
                                standin::Response::text(body, 200, "application/json"));
        // Falls in January 2027, later than the second member's joined_at, so a time filled in
        // from the clock cannot be mistaken for one read from the body.
        _services->clock().setNow(1'800'000'000'000);
        const auto status = perform(Op::Status, kScriptedParty, backend().demoToken()).status;
        QVERIFY(status);
        QCOMPARE(status->status, u"matched"_s);
        QCOMPARE(status->roomId, u"room-9"_s);
        // "matched" without a total: the lobby sizes the group by its members.
        QCOMPARE(status->totalParticipants, std::nullopt);
        // Numbers are kept as text instead of being dropped: 12 becomes "12" and 3.5 stays "3.5".
        QCOMPARE(status->mutedMembers, (QStringList{u"12"_s, u"u-2"_s, u"3.5"_s}));
        QCOMPARE(status->intent, u"emotional_support"_s);
        QCOMPARE(status->shareCode, u"K7Q2XM"_s);
        const auto &first = status->members.at(0);
        // A null name becomes "Unknown", while the second member's empty name below is kept empty.
        QCOMPARE(first.displayName, u"Unknown"_s);
        QCOMPARE(first.avatarUrl, std::nullopt);
        // Read when the answer came: the request itself took a little virtual time.
        QVERIFY(first.joinedAt.toMSecsSinceEpoch() >= 1'800'000'000'000);
        QVERIFY(first.joinedAt.toMSecsSinceEpoch() <= _services->clock().nowMs());
        // The text "true" does not count; only a JSON boolean makes a guest.
        QVERIFY(!first.isGuest);
        const auto &second = status->members.at(1);
        QCOMPARE(second.displayName, QString());
        QCOMPARE(second.avatarUrl, std::optional<QString>(QString::fromUtf8(own)));
        QCOMPARE(second.joinedAt, QDateTime(QDate(2026, 3, 7), QTime(10, 0), Qt::UTC));
        QVERIFY(second.isGuest);
    }

    // Missing and null fields get defaults; a field of the wrong JSON type makes the record
    // unreadable. For unreadable rows the two name columns are not looked at.
    void memberDefaults_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QString>("displayName");
        QTest::newRow("empty object") << QByteArray("{}") << true << QString() << u"Unknown"_s;
        QTest::newRow("nulls") << QByteArray(R"({"user_id":null,"display_name":null,"avatar_url":null})") << true
                               << QString() << u"Unknown"_s;
        QTest::newRow("number name") << QByteArray(R"({"user_id":"u","display_name":7})") << false << QString()
                                     << QString();
        QTest::newRow("number id") << QByteArray(R"({"user_id":7})") << false << QString() << QString();
        QTest::newRow("list avatar") << QByteArray(R"({"avatar_url":[]})") << false << QString() << QString();
        QTest::newRow("number joined_at") << QByteArray(R"({"joined_at":5})") << false << QString() << QString();
        // A text that is no date is tolerated and replaced by the current time, unlike the number
        // in the row above.
        QTest::newRow("unparseable joined_at")
            << QByteArray(R"({"user_id":"u","joined_at":"soon"})") << true << u"u"_s << u"Unknown"_s;
    }

    void memberDefaults()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, readable);
        QFETCH(QString, userId);
        QFETCH(QString, displayName);
        // No request runs in this test, so the clock stands still and the filled-in time can be
        // compared exactly.
        _services->clock().setNow(1'700'000'000'000);
        const auto object = QJsonDocument::fromJson(json).object();
        if (!readable) {
            QVERIFY_THROWS_EXCEPTION(RecordTypeError, PartyMember::fromJson(object));
            // One unreadable member makes the whole list unreadable.
            QVERIFY_THROWS_EXCEPTION(RecordTypeError,
                                     partyMembersFromJson(QJsonArray{QJsonObject{{u"user_id"_s, u"ok"_s}}, object}));
            // There is no member to inspect once reading has thrown.
            return;
        }
        const auto member = PartyMember::fromJson(object);
        QCOMPARE(member.userId, userId);
        QCOMPARE(member.displayName, displayName);
        // No readable row holds a usable joined_at, so each must end with the clock's time.
        QCOMPARE(member.joinedAt.toMSecsSinceEpoch(), qint64(1'700'000'000'000));
        QVERIFY(!member.isGuest);
    }

    // The public lookup by share code, against the stand-in's own route.
    void shareCodeLookup()
    {
        PartyService service(_services->root());
        const auto created = run(service.createParty(u"bible_study"_s, backend().demoToken()));
        // Takes neither services nor a token, which is what lets someone not signed in open a
        // shared link.
        PublicPartyService lookup;
        const auto party = run(lookup.getPartyByShareCode(created->shareCode));
        QVERIFY(party);
        QCOMPARE(party->value(u"party_id"_s).toString(), created->partyId);
        QCOMPARE(party->value(u"intent"_s).toString(), u"bible_study"_s);
        // Without a token it tells what opening the link needs, nothing more.
        QCOMPARE(party->keys(), (QStringList{u"intent"_s, u"party_id"_s}));
        QVERIFY(backend()
                    .http()
                    .requestsTo(u"/party/info/"_s + created->shareCode)
                    .last()
                    .header("authorization")
                    .isEmpty());
        LogCapture logs;
        // An unknown code is an ordinary outcome: it gives no value, and the next check shows that
        // it is not logged as a failure either.
        QCOMPARE(run(lookup.getPartyByShareCode(u"NOPE42"_s)), std::nullopt);
        QVERIFY(!logs.anyContains(u"[PublicParty]"_s));
        QVERIFY(!logs.anyContains(created->shareCode));
        // An ended party's code finds nothing; codes cannot be found by trying
        // them: after a few unknown ones a minute, the lookup refuses.
        parties().party(created->partyId)->status = u"disbanded"_s;
        QCOMPARE(run(lookup.getPartyByShareCode(created->shareCode)), std::nullopt);
        // Runs a full window's worth of misses on top of the two above, so the limit is passed
        // whether or not those two counted.
        for (int i = 0; i < standin::PartiesArea::kLookupMissesPerWindow; ++i)
            run(lookup.getPartyByShareCode(u"TRY%1"_s.arg(i)));
        QVERIFY(logs.anyContains(u"getPartyByShareCode failed: 429"_s));
        // The refusal ends with the window, so lookups work again after this step.
        _services->clock().advance(standin::PartiesArea::kLookupWindowMs);
        // A new party is needed because the first one is disbanded and its code finds nothing even
        // when lookups are allowed.
        const auto later = run(service.createParty(u"make_friends"_s, backend().demoToken()));
        QVERIFY(run(lookup.getPartyByShareCode(later->shareCode)));
    }

    // The stand-in's scripting routes act only for the party's leader (or a
    // member leaving themselves), never without a token.
    void scriptRoutesCheckWhoAsks_data()
    {
        // "leaveLeader" and "leaveSelf" use the same route and differ only in whose id is in the
        // path. In the next column "demo" is the leader, "friend" the other member, and an empty
        // text sends no token.
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("as");
        QTest::addColumn<int>("status");
        QTest::newRow("state, no token") << u"state"_s << u""_s << 401;
        QTest::newRow("state, member") << u"state"_s << u"friend"_s << 403;
        QTest::newRow("state, leader") << u"state"_s << u"demo"_s << 200;
        QTest::newRow("seat, member") << u"members"_s << u"friend"_s << 403;
        QTest::newRow("seat, leader") << u"members"_s << u"demo"_s << 200;
        QTest::newRow("remove the leader, member") << u"leaveLeader"_s << u"friend"_s << 403;
        QTest::newRow("leave, self") << u"leaveSelf"_s << u"friend"_s << 200;
        QTest::newRow("leave, no token") << u"leaveSelf"_s << u""_s << 401;
    }
    void scriptRoutesCheckWhoAsks()
    {
        QFETCH(QString, route);
        QFETCH(QString, as);
        QFETCH(int, status);
        const auto &demo = backend().demo();
        const auto &other = backend().second();
        const auto partyId = parties().createParty(demo.userId, u"make_friends"_s);
        QVERIFY(parties().addMember(partyId, other.userId));
        QString path = backend().origin() + u"/standin/parties/"_s + partyId;
        QByteArray body = "{}";
        if (route == u"state"_s) {
            path += u"/state"_s;
            body = R"({"status":"matched"})";
        } else if (route == u"members"_s) {
            path += u"/members"_s;
        } else {
            path += u"/members/"_s + (route == u"leaveLeader"_s ? demo.userId : other.userId) + u"/leave"_s;
        }
        HttpHeaders headers{{u"Content-Type"_s, u"application/json"_s}};
        if (!as.isEmpty())
            headers.append({u"Authorization"_s,
                            u"Bearer "_s + (as == u"demo"_s ? backend().demoToken() : backend().secondToken())});
        const auto answer = run(HttpTransport::send("POST", QUrl(path), headers, body));
        QCOMPARE(answer.statusCode, status);
        const auto *party = parties().party(partyId);
        // Compares two booleans, so a refused request must also have left the status untouched.
        QCOMPARE(party->status == u"matched"_s, route == u"state"_s && status == 200);
        // Starting from two: seating someone gives 3, leaving gives 1, and a refusal or a state
        // change keeps 2.
        QCOMPARE(party->members.size(), route == u"members"_s && status == 200     ? 3
                                        : route == u"leaveSelf"_s && status == 200 ? 1
                                                                                   : 2);
    }

    // A seeded person joins and leaves through the scripting routes; a
    // state set there is what the next status reads.
    void scriptedMembersAndStates()
    {
        PartyService service(_services->root());
        const auto token = backend().demoToken();
        const auto partyId = run(service.createParty(u"make_friends"_s, token))->partyId;
        backend().http().clearRequests();
        QVERIFY(parties().addMember(partyId, standin::VideoMatchmakingArea::kScriptedPartnerId));
        auto status = run(service.getPartyStatus(partyId, token));
        QCOMPARE(status->members.size(), 2);
        QCOMPARE(status->members.at(1).displayName, u"Sam"_s);

        parties().party(partyId)->status = u"expired"_s;
        QCOMPARE(run(service.getPartyStatus(partyId, token))->status, u"expired"_s);
        // An expired party takes no new members, so addMember() reports false.
        QVERIFY(!parties().addMember(partyId, backend().second().userId));

        // Back in the lobby; a search that ends without a group returns there.
        parties().party(partyId)->status = u"lobby"_s;
        // Chosen before the search starts; the same delay that otherwise brings a match now ends
        // without a group.
        parties().searchOutcome = standin::PartiesArea::SearchOutcome::BackToLobby;
        QVERIFY(run(service.startPartyMatchmaking(partyId, token)));
        _services->clock().advance(standin::PartiesArea::kMatchAfterMs);
        QCOMPARE(run(service.getPartyStatus(partyId, token))->status, u"lobby"_s);
    }
};

// Passes fixed values where the table gives none: intent "make_friends", the second demo user as
// friend or muted member, and mute set to true. requestsCarryTheirBodies() expects exactly these.
Outcome TestPartyService::perform(Op op, const QString &partyId, const QString &token)
{
    // A new service for each call, so no operation can lean on what an earlier one left in it.
    PartyService service(_services->root());
    const auto word = [](bool ok) { return ok ? u"true"_s : u"false"_s; };
    switch (op) {
    case Op::Create:
        return {run(service.createParty(u"make_friends"_s, token)) ? u"answer"_s : u"none"_s, {}};
    case Op::Join:
        return {run(service.joinParty(partyId, token)) ? u"answer"_s : u"none"_s, {}};
    case Op::Status: {
        // Kept in a variable because the answer is both turned into a word and handed back whole.
        auto status = run(service.getPartyStatus(partyId, token));
        return {status ? u"answer"_s : u"none"_s, status};
    }
    case Op::Start:
        return {run(service.startPartyMatchmaking(partyId, token)) ? u"answer"_s : u"none"_s, {}};
    case Op::Invite:
        return {word(run(service.inviteToParty(backend().second().userId, partyId, token))), {}};
    case Op::Mute:
        return {word(run(service.muteMember(backend().second().userId, true, partyId, token))), {}};
    case Op::Leave:
        return {word(run(service.leaveParty(partyId, token))), {}};
    }
    return {};
}

QString TestPartyService::pathOf(Op op, const QString &partyId)
{
    // Called only for operations on an existing party, so the empty text for Create never reaches
    // a path.
    const auto action = [op] {
        switch (op) {
        case Op::Join:
            return u"join"_s;
        case Op::Status:
            return u"status"_s;
        case Op::Start:
            return u"matchmaking"_s;
        case Op::Invite:
            return u"invite"_s;
        case Op::Mute:
            return u"mute-member"_s;
        case Op::Leave:
            return u"leave"_s;
        case Op::Create:
            break;
        }
        return QString();
    };
    // Create has no party yet and therefore no id in its path. The others follow one pattern: Mute
    // on "p-1" gives "/party/p-1/mute-member".
    return op == Op::Create ? u"/party/create"_s : u"/party/"_s + partyId + u'/' + action();
}

// No window is needed, so a core application is enough. The .moc include below is required because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestPartyService)
#include "tst_party_service.moc"
