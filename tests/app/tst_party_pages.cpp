// The party's pages in the real root window: the lobby gives its place to
// the waiting screen when the party is matched, and the waiting screen gives
// it back to the lobby when the group falls through. The navigator's
// arguments become the pages' properties there, so an argument that names no
// property of its page is a QML warning, and fails the test.
#include "fake_identity_client.h"
#include "qml_load_helper.h"
#include "routes_parties.h"
#include "routes_video_matchmaking.h"
#include "task_probe.h"
#include "test_backend.h"
#include "test_services.h"

#include "foundation/preferences.h"
#include "foundation/storage_service.h"
#include "shell/app_navigator.h"
#include "shell/keyboard_shortcut_manager.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace tovana;
using namespace tovana::test;
using namespace Qt::StringLiterals;

class TestPartyPages : public QObject
{
    Q_OBJECT

    struct Shell
    {
        TestServices services; // first: tokens are issued on its clock
        TestBackend backend;
        FakeIdentityGuard identity;
        QmlLoadHelper helper;
        QQuickWindow *window = nullptr;
        QQuickItem *stack = nullptr;

        [[nodiscard]] QQuickItem *top() const
        {
            return stack ? stack->property("currentItem").value<QQuickItem *>() : nullptr;
        }
        [[nodiscard]] QString topName() const { return top() ? top()->objectName() : QString(); }
        template<typename Pred>
        bool runUntil(Pred done)
        {
            return pumpUntil(services.clock(), done);
        }
    };

    static void settle(QCoro::Task<> task)
    {
        TaskProbe<void> probe(std::move(task));
        QVERIFY(probe.wait());
    }

private Q_SLOTS:
    void matchedPartyGoesToTheWaitingScreenAndBack()
    {
        Shell shell;
        auto *parties = shell.backend->area<standin::PartiesArea>();
        const auto &demo = shell.backend->demo();
        const auto partyId = parties->createParty(demo.userId, u"make_friends"_s);
        parties->addMember(partyId, shell.backend->second().userId);

        shell.identity->signedIn = true;
        shell.identity->idToken = shell.backend->demoToken();
        settle(shell.services.root().preferences().saveUserToken(shell.backend->demoToken()));
        settle(shell.services.root().preferences().saveUserId(demo.userId));
        TaskProbe<void> storage(StorageService::instance().init());
        QVERIFY(storage.wait());
        KeyboardShortcutManager::resetForTesting();
        AppNavigator::resetForTesting();
        shell.window = qobject_cast<QQuickWindow *>(shell.helper.load(QUrl(u"qrc:/qt/qml/Tovana/App/Main.qml"_s)));
        QVERIFY(shell.window);
        shell.stack = itemByName(shell.window->contentItem(), u"pages"_s);
        QVERIFY(shell.stack);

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
