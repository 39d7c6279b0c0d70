/*
 * Loads the group search, creation and call screens from the Tovana.Parties QML module and checks
 * them through items looked up by name. Each test loads a page, drives it by a property, its
 * controller or a scripted meeting, waits with runUntil() for the visible result and finally
 * requires that no QML warning was collected.
 */
#include "parties_fixture.h"
#include "platform/scripted_meeting_platform.h"
#include "qml_load_helper.h"
#include "routes_video_rooms.h"

#include <QQuickItem>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

// The community group screens load offscreen without a warning and show
// what their controllers hold.
class TestGroupScreens : public QObject
{
    Q_OBJECT

    std::unique_ptr<PartiesFixture> f;

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<PartiesFixture>();
        f->signInAsDemo();
    }
    void cleanup() { f.reset(); }

    void searchFindsTheSeededGroups()
    {
        // Local to the test, so it is gone before cleanup() destroys the fixture.
        QmlLoadHelper qml;
        auto *page = qobject_cast<QQuickItem *>(
            qml.loadType(u"Tovana.Parties"_s, u"RoomBrowserScreen"_s, {}, u"group_search"_s));
        QVERIFY(page);
        QVERIFY(itemByName(page, u"initialState"_s)->isVisible());
        itemByName(page, u"searchField"_s)->setProperty("text", u"evening"_s);
        // The item does not exist until a result is shown, so the wait is for a non-null pointer.
        // The lower-case "evening" finds "Evening Prayer Circle", so case does not matter.
        QVERIFY(f->runUntil([&] { return itemByName(page, u"groupName"_s) != nullptr; }));
        QCOMPARE(itemByName(page, u"groupName"_s)->property("text").toString(), u"Evening Prayer Circle"_s);
        QVERIFY(!itemByName(page, u"initialState"_s)->isVisible());
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }

    void creationFormAndCreatedView()
    {
        QmlLoadHelper qml;
        auto *page = qobject_cast<QQuickItem *>(
            qml.loadType(u"Tovana.Parties"_s, u"CreateRoomScreen"_s, {}, u"group_create"_s));
        QVERIFY(page);
        QVERIFY(itemByName(page, u"form"_s)->isVisible());
        QCOMPARE(itemByName(page, u"publicLine"_s)->property("text").toString(),
                 u"Your group is public: anyone can find it by searching its name"_s);
        auto *controller = page->property("controller").value<QObject *>();
        // The controller is reached through the page's property and called by name, so the test
        // needs no C++ type for it. The form's text field is bypassed.
        QMetaObject::invokeMethod(controller, "create", Q_ARG(QString, u"Grace Church"_s));
        // Unlike the search result, this view is expected to exist from the start, so the wait is
        // on its visibility.
        QVERIFY(f->runUntil([&] { return itemByName(page, u"created"_s)->isVisible(); }));
        QCOMPARE(itemByName(page, u"inviteCode"_s)->property("text").toString(),
                 controller->property("inviteCode").toString());
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }

    void groupCallWithThreeCells()
    {
        auto meeting = std::make_shared<ScriptedMeetingPlatform>();
        // Installed before the page loads, so that the call the page starts runs on the scripted
        // meeting.
        MeetingPlatform::setInstance(meeting);
        QString roomId;
        for (const auto &room : std::as_const(f->backend->area<standin::VideoRoomsArea>()->rooms)) {
            if (room.roomName == u"Morning Bible Study"_s)
                roomId = room.roomId;
        }
        {
            // The inner block destroys the helper before the scripted platform is uninstalled
            // below.
            QmlLoadHelper qml;
            auto *page = qobject_cast<QQuickItem *>(qml.loadType(
                u"Tovana.Parties"_s, u"VideoRoomScreen"_s,
                {{u"roomId"_s, roomId}, {u"token"_s, f->backend->demoToken()}, {u"width"_s, 1000}, {u"height"_s, 700}},
                u"group_call"_s));
            QVERIFY(page);
            QVERIFY(f->runUntil([&] { return itemByName(page, u"callView"_s)->isVisible(); }));
            // Starts from the current attendees, so whoever is already in the meeting stays in the
            // pushed list. The loop adds three more, such as att-2 with the user id member-1-2.
            auto list = meeting->attendees();
            for (int i = 1; i <= 3; ++i) {
                MeetingAttendee a;
                a.attendeeId = u"att-%1"_s.arg(i);
                a.externalUserId = u"member-1-%1"_s.arg(i);
                a.muted = false;
                list.append(a);
            }
            meeting->pushAttendees(list);
            QVERIFY(f->runUntil([&] { return itemByName(page, u"cellGrid"_s)->isVisible(); }));
            QCOMPARE(itemByName(page, u"title"_s)->property("text").toString(), u"Morning Bible Study"_s);
            // The test itself never advances the clock, so the countdown still shows its full 300
            // seconds.
            QCOMPARE(itemByName(page, u"timeText"_s)->property("text").toString(), u"5:00"_s);
            QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
        }
        MeetingPlatform::setInstance(nullptr);
    }
};

QTEST_MAIN(TestGroupScreens)
#include "tst_group_screens.moc"
