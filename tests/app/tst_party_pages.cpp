// The party's pages in the real root window: the lobby gives its place to
// the waiting screen when the party is matched, and the waiting screen gives
// it back to the lobby when the group falls through. The navigator's
// arguments become the pages' properties there, so an argument that names no
// property of its page is a QML warning, and fails the test.
#include "root_window_fixture.h"
#include "routes_parties.h"
#include "routes_video_matchmaking.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace tovana;
using namespace tovana::test;
using namespace Qt::StringLiterals;

class TestPartyPages : public QObject
{
    Q_OBJECT

    using Shell = RootWindow;

private Q_SLOTS:
    void matchedPartyGoesToTheWaitingScreenAndBack()
    {
        Shell shell;
        auto *parties = shell.backend->area<standin::PartiesArea>();
        const auto &demo = shell.backend->demo();
        const auto partyId = parties->createParty(demo.userId, u"make_friends"_s);
        parties->addMember(partyId, shell.backend->second().userId);

        QVERIFY(shell.load());

        AppNavigator::instance().pushAndRemoveUntil(u"PartyLobbyScreen"_s,
                                                    {{u"intent"_s, u"make_friends"_s}, {u"partyId"_s, partyId}});
        QVERIFY(shell.runUntil([&] { return shell.topName() == u"partyLobbyScreen"_s; }));
        auto *lobby = shell.top()->property("controller").value<QObject *>();
        QVERIFY(lobby);
        QVERIFY(shell.runUntil([&] { return lobby->property("hasParty").toBool(); }));

        // The search finds its group at the next status.
        parties->matchAfterMs = 0;
        parties->party(partyId)->status = u"queued"_s;
        QVERIFY(shell.runUntil([&] { return shell.topName() == u"matchmakingWaitingScreen"_s; }));
        auto *waiting = shell.top();
        const auto roomId = parties->party(partyId)->roomId;
        QCOMPARE(waiting->property("partyId").toString(), partyId);
        QCOMPARE(waiting->property("partyCategory").toString(), u"make_friends"_s);
        QCOMPARE(waiting->property("roomId").toString(), roomId);
        QCOMPARE(waiting->property("groupSize").toInt(), 3);
        QCOMPARE(AppNavigator::instance().depth(), 1);
        auto *controller = waiting->property("controller").value<QObject *>();
        QVERIFY(controller);
        QVERIFY(shell.runUntil(
            [&] { return controller->property("viewIdentity").toString() == u"party_match_preview"_s; }));

        // Declined: back to the party's lobby, which joins it again.
        QMetaObject::invokeMethod(controller, "skipMatch");
        QVERIFY(shell.runUntil([&] { return shell.topName() == u"partyLobbyScreen"_s; }));
        QCOMPARE(shell.top()->property("partyId").toString(), partyId);
        lobby = shell.top()->property("controller").value<QObject *>();
        QVERIFY(shell.runUntil([&] { return lobby->property("hasParty").toBool(); }));
        QVERIFY(shell.runUntil([&] { return parties->party(partyId)->status == u"lobby"_s; }));
        QVERIFY(lobby->property("isLeader").toBool());
        QVERIFY2(shell.helper.warnings().isEmpty(), qPrintable(shell.helper.warnings().join(u'\n')));
    }
};

QTEST_MAIN(TestPartyPages)
#include "tst_party_pages.moc"
