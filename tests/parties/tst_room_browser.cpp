#include "room_browser_controller.h"

#include "parties_fixture.h"
#include "platform/runtime_permissions.h"
#include "routes_video_rooms.h"

#include <QJsonDocument>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

namespace {

standin::Response answer(int status, const QByteArray &body)
{
    return standin::Response::text(body, status, "application/json");
}

// Leaves max_participants out of the record when none is given, which is different from sending a
// zero; fullCheck() needs the missing key.
QByteArray roomsBody(const QString &name, int current, std::optional<int> max = std::nullopt,
                     const QString &type = u"GROUP"_s)
{
    QJsonObject room{{u"room_id"_s, u"room-x"_s},
                     {u"room_type"_s, type},
                     {u"created_at"_s, u"2026-01-01T10:00:00Z"_s},
                     {u"room_name"_s, name},
                     {u"current_participant_count"_s, current}};
    if (max)
        room.insert(u"max_participants"_s, *max);
    return QJsonDocument(QJsonObject{{u"rooms"_s, QJsonArray{room}}}).toJson(QJsonDocument::Compact);
}

} // namespace

class TestRoomBrowser : public QObject
{
    Q_OBJECT

    std::unique_ptr<PartiesFixture> f;
    // The controller is given the bare pointer, so cleanup() leaves this alone; init() replaces it
    // when the previous controller is already gone.
    std::shared_ptr<FakeRuntimePermissions> permissions;
    std::unique_ptr<RoomBrowserController> c;

    QList<standin::Request> searches() { return f->backend.http().requestsTo(u"/video/rooms/search"_s); }
    // Moving the clock only makes timers due. The pump afterwards lets the event loop deliver what
    // they set off.
    void advance(qint64 ms)
    {
        f->services.clock().advance(ms);
        pumpIdle();
    }
    // Types the text and waits out the debounce and the answer.
    void search(const QString &text)
    {
        // Relies on isSearching() turning true inside setQuery(), before the debounce ends;
        // otherwise the wait below would finish at once on old results.
        c->setQuery(text);
        QVERIFY(f->runUntil([&] { return !c->isSearching(); }));
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<PartiesFixture>();
        // Signed in before the controller exists, so joins find a token unless a test takes it
        // away.
        f->signInAsDemo();
        permissions = std::make_shared<FakeRuntimePermissions>();
        c = std::make_unique<RoomBrowserController>();
        c->setServices(&f->services.root());
        c->setPermissions(permissions.get());
    }
    void cleanup()
    {
        // The controller holds the address of the fixture's services, so it has to go first.
        c.reset();
        f.reset();
    }

    // One request 300 ms after the last change, for the trimmed text; the
    // seeded groups are found by name.
    void searchesAfterTheDebounce()
    {
        QCOMPARE(c->body(), u"initial"_s);
        c->setQuery(u"Mor"_s);
        QVERIFY(c->isSearching());
        // While a first search is pending the body is "empty", distinct from "initial" before
        // typing and "noResults" after an answer without hits.
        QCOMPARE(c->body(), u"empty"_s);
        advance(200);
        c->setQuery(u"  morning "_s);
        // Now 499 ms after "Mor" but only 299 after the second change. Nothing has been sent, so
        // the change restarted the wait.
        advance(299);
        QVERIFY(searches().isEmpty());
        QVERIFY(f->runUntil([&] { return !c->isSearching(); }));
        // A single request for two changes: "Mor" was replaced before its time ran out.
        QCOMPARE(searches().size(), 1);
        QCOMPARE(searches().first().query.queryItemValue(u"q"_s, QUrl::FullyDecoded), u"morning"_s);
        QCOMPARE(c->body(), u"results"_s);
        const auto card = c->results().first().toMap();
        QCOMPARE(card.value(u"name"_s).toString(), u"Morning Bible Study"_s);
        QCOMPARE(card.value(u"avatarLetter"_s).toString(), u"M"_s);
        QCOMPARE(card.value(u"typeChip"_s).toString(), u"Group"_s);
        QCOMPARE(card.value(u"membersText"_s).toString(), u"3 members"_s);

        search(u"no such group"_s);
        QCOMPARE(c->body(), u"noResults"_s);
    }

    // A group made from the search's "create" shows in the search on the
    // way back, without typing the query again.
    void aCreatedGroupShowsOnReturn()
    {
        search(u"hiking"_s);
        QCOMPARE(c->body(), u"noResults"_s);
        c->createGroup();
        QVERIFY(f->runUntil([&] { return f->navigator().topPage() == u"CreateRoomScreen"_s; }));
        f->backend->area<standin::VideoRoomsArea>()->createRoom(u"GROUP"_s, {f->backend->demo().userId},
                                                                u"Hiking Club"_s, true);
        f->navigator().pop();
        // Both conditions are needed, so that the check below sees the finished search and not one
        // under way.
        QVERIFY(f->runUntil([&] { return c->body() == u"results"_s && !c->isSearching(); }));
        QCOMPARE(c->results().first().toMap().value(u"name"_s).toString(), u"Hiking Club"_s);
    }

    // Blanks and the clear button send nothing and bring back the first state.
    void blanksAndClearingSendNothing()
    {
        c->setQuery(u"   "_s);
        QCOMPARE(c->body(), u"initial"_s);
        // Far beyond the 300 ms debounce, so a request merely delayed would have shown up.
        advance(1000);
        QVERIFY(searches().isEmpty());

        search(u"prayer"_s);
        QCOMPARE(c->body(), u"results"_s);
        c->clear();
        QCOMPARE(c->body(), u"initial"_s);
        QVERIFY(c->results().isEmpty());
        advance(1000);
        // Still just the request for "prayer"; clearing added none.
        QCOMPARE(searches().size(), 1);
    }

    // An answer that arrives after the field changed belongs to a query no
    // longer shown: it is dropped, and the newer query's answer is shown.
    void dropsAnswersForOlderQueries()
    {
        f->backend.http().script("GET", u"/video/rooms/search"_s, answer(200, roomsBody(u"Old answer"_s, 1)));
        c->setQuery(u"old"_s);
        advance(300); // the request is on its way
        c->clear();
        // Waits until the backend has seen the request, which proves that the cleared query was
        // really in flight and not cancelled by the debounce.
        QVERIFY(f->runUntil([&] { return searches().size() == 1; }));
        // Gives the late answer time to come in, otherwise the two checks below would pass before
        // it could do harm.
        pumpIdle(30);
        QCOMPARE(c->body(), u"initial"_s);
        QVERIFY(c->results().isEmpty());

        // The script serves one request. "first" takes it, and "evening" then gets the seeded
        // groups.
        f->backend.http().script("GET", u"/video/rooms/search"_s, answer(200, roomsBody(u"Stale"_s, 1)));
        c->setQuery(u"first"_s);
        advance(300);
        c->setQuery(u"evening"_s);
        QVERIFY(f->runUntil([&] { return !c->isSearching(); }));
        QCOMPARE(c->results().size(), 1);
        QCOMPARE(c->results().first().toMap().value(u"name"_s).toString(), u"Evening Prayer Circle"_s);
    }

    void cards_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("letter");
        QTest::addColumn<QString>("chip");
        // A missing name is replaced and its letter comes from the replacement, hence "U". An
        // empty name, in the next row, is kept and gets "?" as its letter.
        QTest::newRow("no name") << QByteArray(
            R"({"rooms":[{"room_id":"a","room_type":"ONE_ON_ONE","created_at":"2026-01-01T10:00:00Z"}]})")
                                 << u"Unnamed Group"_s << u"U"_s << u"1-on-1"_s;
        QTest::newRow("empty name") << roomsBody(QString(), 0, 5, u"RANDOM"_s) << QString() << u"?"_s << u"Random"_s;
        // The letter is upper-cased beyond ASCII: "é" gives "É".
        QTest::newRow("interest") << roomsBody(u"éclair club"_s, 0, 5, u"INTEREST_BASED"_s) << u"éclair club"_s
                                  << u"É"_s << u"Interest"_s;
        // An unknown type is shown as it came, and markup in a name stays plain text, so its first
        // letter is "<".
        QTest::newRow("other type") << roomsBody(u"<b>Choir</b>"_s, 0, 5, u"CHURCH"_s) << u"<b>Choir</b>"_s << u"<"_s
                                    << u"CHURCH"_s;
    }
    void cards()
    {
        QFETCH(QByteArray, body);
        f->backend.http().script("GET", u"/video/rooms/search"_s, answer(200, body));
        search(u"x"_s);
        const auto card = c->results().first().toMap();
        QTEST(card.value(u"name"_s).toString(), "name");
        QTEST(card.value(u"avatarLetter"_s).toString(), "letter");
        QTEST(card.value(u"typeChip"_s).toString(), "chip");
    }

    // The full check comes first: a full group asks for nothing. A record
    // without a maximum counts as ten places.
    void fullCheck_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("max"); // -1: no maximum in the record
        QTest::addColumn<bool>("full");
        // Full means that the count has reached the maximum: 10 of the assumed 10 is full, 9 is
        // not.
        QTest::newRow("ten, no maximum") << 10 << -1 << true;
        QTest::newRow("nine, no maximum") << 9 << -1 << false;
        QTest::newRow("at the maximum") << 4 << 4 << true;
        QTest::newRow("one place left") << 3 << 4 << false;
    }
    void fullCheck()
    {
        QFETCH(int, current);
        QFETCH(int, max);
        QFETCH(bool, full);
        // A negative value in the table becomes a record without the maximum.
        f->backend.http().script(
            "GET", u"/video/rooms/search"_s,
            answer(200, roomsBody(u"Choir"_s, current, max < 0 ? std::nullopt : std::optional(max))));
        search(u"choir"_s);
        QSignalSpy messages(c.get(), &RoomBrowserController::message);
        c->join(0);
        QVERIFY(f->runUntil([&] { return !c->isJoining(); }));
        pumpIdle();
        if (full) {
            QCOMPARE(messages.size(), 1);
            QCOMPARE(messages.first().first().toString(), u"This group is full"_s);
            // Zero permission requests show that the capacity check ends the join before the
            // camera is asked for.
            QCOMPARE(permissions->requests, 0);
            QCOMPARE(f->navigator().topPage(), u"ChatHomeWrapper"_s);
        } else {
            QCOMPARE(f->navigator().topPage(), u"VideoRoomScreen"_s);
        }
    }

    // Camera and microphone first, then the token; the group call screen
    // gets the room id and the token, and joins by itself.
    void joinsThroughThePermissionGate()
    {
        search(u"morning"_s);
        const auto roomId = c->rooms().first().roomId;
        QSignalSpy dialog(c.get(), &RoomBrowserController::permissionsDialogRequested);
        // A permanent denial cannot be answered by asking again, so the controller requests its
        // dialog and stays on the page.
        permissions->camera = RuntimePermissions::Status::PermanentlyDenied;
        c->join(0);
        QVERIFY(f->runUntil([&] { return dialog.size() == 1; }));
        QCOMPARE(f->navigator().topPage(), u"ChatHomeWrapper"_s);

        // The same controller is used again: a refused join must not block a later one.
        permissions->camera = RuntimePermissions::Status::Granted;
        c->join(0);
        QVERIFY(f->runUntil([&] { return f->navigator().topPage() == u"VideoRoomScreen"_s; }));
        const auto arguments = f->navigator().routes().constLast().arguments;
        QCOMPARE(arguments.value(u"roomId"_s).toString(), roomId);
        QCOMPARE(arguments.value(u"token"_s).toString(), f->backend->demoToken());
        // Opening the screen is all the browser does; the join request is left to that screen.
        QVERIFY(f->backend.http().requestsTo(u"/video/room/join"_s).isEmpty());
    }

    void joinRefusals()
    {
        // An id that is no single path segment is never handed on.
        f->backend.http().script(
            "GET", u"/video/rooms/search"_s,
            answer(200,
                   R"({"rooms":[{"room_id":"../admin","room_type":"GROUP","created_at":"2026-01-01T10:00:00Z"}]})"));
        search(u"x"_s);
        QSignalSpy messages(c.get(), &RoomBrowserController::message);
        c->join(0);
        QVERIFY(f->runUntil([&] { return messages.size() == 1; }));
        // takeFirst() empties the spy, so the next wait for one message really waits for the
        // second refusal.
        QCOMPARE(messages.takeFirst().first().toString(), u"Failed to join group."_s);

        search(u"morning"_s);
        // Signing out takes two steps here, the identity and the stored token, because the search
        // results stay on screen and can still be tapped.
        f->identity->signedIn = false;
        settle(f->services.root().preferences().saveUserToken(QString()));
        c->join(0);
        QVERIFY(f->runUntil([&] { return messages.size() == 1; }));
        QCOMPARE(messages.first().first().toString(), u"Please sign in to join groups"_s);
        QCOMPARE(f->navigator().topPage(), u"ChatHomeWrapper"_s);
    }

private:
    // Forwards to the fixture so that tests can wait for a task without a result under a short
    // name.
    static void settle(QCoro::Task<> task) { PartiesFixture::settle(std::move(task)); }
};

QTEST_MAIN(TestRoomBrowser)
#include "tst_room_browser.moc"
