/*
 * Each test starts from a fresh fixture, arranges users and parties on the backend, loads one QML
 * type with initial properties and then looks items up by name to check their text and visibility.
 * Backend state is put in place before the load, because the page starts working from it at once.
 * What the controllers hold arrives later, so each test waits with runUntil before its first check
 * of the content. Warnings are read last, so they cover the load and the steps after it.
 */
#include "parties_fixture.h"
#include "qml_load_helper.h"

#include "platform/scripted_meeting_platform.h"
#include "routes_friends.h"
#include "routes_users.h"

#include <QQuickItem>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

// The lobby page and the invite sheet load offscreen without a warning and
// draw what their controllers hold.
class TestPartyLobbyScreens : public QObject
{
    Q_OBJECT

    std::unique_ptr<PartiesFixture> f;

    // Counts by effective visibility: an item under a hidden parent is not counted even if its own
    // flag is set. itemsByName also returns hidden matches, so its size alone would not do.
    static int visibleCount(QQuickItem *root, const QString &name)
    {
        int n = 0;
        for (auto *item : itemsByName(root, name))
            n += item->isVisible() ? 1 : 0;
        return n;
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<PartiesFixture>();
        // The instance is set through a static call and outlasts the fixture, so every test
        // installs its own and cleanup() removes it.
        MeetingPlatform::setInstance(std::make_shared<ScriptedMeetingPlatform>());
        // The seeded pictures live on a host this machine cannot reach, and
        // a failed fetch is a QML warning: the places show initials here.
        for (auto &person : f->backend->area<standin::UsersArea>()->people)
            person.avatarUrl.clear();
    }
    void cleanup()
    {
        // The fixture goes first, so the platform is still installed while it is torn down.
        f.reset();
        MeetingPlatform::setInstance(nullptr);
    }

    // Only an intent is passed, without a partyId, so the page has to come up with a party itself.
    // The signed-in user is then its single member and sees the leader's controls.
    void leaderLobby()
    {
        f->signInAsDemo();
        QmlLoadHelper qml;
        auto *page = qobject_cast<QQuickItem *>(qml.loadType(
            u"Tovana.Parties"_s, u"PartyLobbyScreen"_s, {{u"intent"_s, u"make_friends"_s}}, u"party_lobby_leader"_s));
        QVERIFY(page);
        // The checks below do not wait, so they rely on this one. The item is dereferenced
        // unchecked: it must exist from the load on, and only its visibility may come later.
        QVERIFY(f->runUntil([&] { return itemByName(page, u"micButton"_s)->isVisible(); }));
        QCOMPARE(itemByName(page, u"lobbyTitle"_s)->property("text").toString(), u"🤝 Fellowship"_s);
        QCOMPARE(itemByName(page, u"memberCountText"_s)->property("text").toString(), u"1 of 4"_s);
        QVERIFY(itemByName(page, u"startButton"_s)->isVisible());
        QVERIFY(itemByName(page, u"inviteButton"_s)->isVisible());
        QVERIFY(!itemByName(page, u"waitingForLeader"_s)->isVisible());
        QCOMPARE(itemsByName(page, u"memberName"_s).size(), 1);
        QCOMPARE(itemsByName(page, u"memberName"_s).first()->property("text").toString(), u"You"_s);

        // The invite sheet opens on the lobby's party and token (not its
        // own controller's, which shares the name inside the sheet).
        QVERIFY(QMetaObject::invokeMethod(page, "openInviteSheet"));
        // The sheet need not sit below the page, so the search starts at the content item's
        // parent, or at the content item itself when it has no parent.
        auto *top = qml.window()->contentItem()->parentItem() ? qml.window()->contentItem()->parentItem()
                                                              : qml.window()->contentItem();
        QQuickItem *sheet = nullptr;
        // The predicate also stores what it finds, so sheet is set once the wait succeeds.
        QVERIFY(f->runUntil([&] { return (sheet = itemByName(top, u"partyInviteSheet"_s)) != nullptr; }));
        auto *lobby = page->property("controller").value<QObject *>();
        // Two empty tokens would compare equal, so the lobby's token is first shown to hold
        // something.
        QVERIFY(!lobby->property("token").toString().isEmpty());
        QCOMPARE(sheet->property("token").toString(), lobby->property("token").toString());
        QCOMPARE(sheet->property("partyId").toString(), lobby->property("partyId").toString());
        QVERIFY(f->runUntil([&] { return itemByName(sheet, u"friendList"_s)->isVisible(); }));
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }

    // Here the party exists before the load and its id is passed in, so the page opens it for
    // someone who is not the leader.
    void memberLobby()
    {
        const auto id = f->parties().createParty(f->backend->demo().userId, u"bible_study"_s);
        f->parties().addMember(id, f->backend->second().userId);
        f->signInAsFriend();
        QmlLoadHelper qml;
        auto *page = qobject_cast<QQuickItem *>(qml.loadType(u"Tovana.Parties"_s, u"PartyLobbyScreen"_s,
                                                             {{u"intent"_s, u"bible_study"_s}, {u"partyId"_s, id}},
                                                             u"party_lobby_member"_s));
        QVERIFY(page);
        QVERIFY(f->runUntil([&] { return itemByName(page, u"micButton"_s)->isVisible(); }));
        QCOMPARE(itemByName(page, u"memberCountText"_s)->property("text").toString(), u"2 of 12"_s);
        QVERIFY(!itemByName(page, u"startButton"_s)->isVisible());
        QVERIFY(itemByName(page, u"waitingForLeader"_s)->isVisible());
        // With two members in the lobby, only one leader mark may be visible.
        QCOMPARE(visibleCount(page, u"leaderMark"_s), 1);
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }

    void inviteSheet()
    {
        f->backend->area<standin::FriendsArea>()->makeFriends(f->backend->demo().userId, f->backend->second().userId);
        f->signInAsDemo();
        const auto id = f->parties().createParty(f->backend->demo().userId, u"make_friends"_s);
        QmlLoadHelper qml;
        auto *sheet = qobject_cast<QQuickItem *>(
            qml.loadType(u"Tovana.Parties"_s, u"PartyInviteSheet"_s,
                         {{u"token"_s, f->backend->demoToken()},
                          {u"partyId"_s, id},
                          {u"shareCode"_s, f->parties().party(id)->shareCode},
                          {u"invitedUserIds"_s, QStringList{f->backend->second().userId}}},
                         u"party_invite_sheet"_s));
        QVERIFY(sheet);
        QVERIFY(f->runUntil([&] { return itemByName(sheet, u"friendList"_s)->isVisible(); }));
        // A visible list may still lack its rows, so they get a wait of their own.
        QVERIFY(f->runUntil([&] { return itemsByName(sheet, u"friendName"_s).size() == 2; }));
        // One of the two friends is in invitedUserIds, which leaves 2 - 1 = 1 visible chip.
        QCOMPARE(visibleCount(sheet, u"inviteChip"_s), 1);
        sheet->setProperty("tab", 1);
        QVERIFY(itemByName(sheet, u"shareLinkText"_s)->isVisible());
        QVERIFY(itemByName(sheet, u"shareLinkText"_s)
                    ->property("text")
                    .toString()
                    .endsWith(u"/join/"_s + f->parties().party(id)->shareCode));
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }
};

QTEST_MAIN(TestPartyLobbyScreens)
#include "tst_party_lobby_screens.moc"
