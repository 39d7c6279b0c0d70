#include "pastsessions/chat_history_tab_controller.h"
#include "pastsessions/session_graph_controller.h"

#include "foundation/preferences.h"
#include "platform/connectivity.h"
#include "qml_load_helper.h"
#include "routes_past_sessions.h"
#include "task_probe.h"
#include "test_backend.h"
#include "test_services.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

class TestPastSessionScreens : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The overview screen with a regenerated overview (summary, takeaways,
    // mood chart) and with a placeholder, at the smallest window and a wide one.
    void overviewScreenLoads_data()
    {
        QTest::addColumn<bool>("regenerated");
        QTest::addColumn<int>("width");
        QTest::newRow("content, 800") << true << 800;
        QTest::newRow("content, 1280") << true << 1280;
        QTest::newRow("placeholder") << false << 800;
    }
    void overviewScreenLoads()
    {
        QFETCH(bool, regenerated);
        QFETCH(int, width);
        TestServices services;
        TestBackend backend;
        Connectivity::setInstance(std::make_shared<FakeConnectivity>());
        // Runs to completion before the QML is loaded, so the token is already stored when the
        // screen's controller comes to life.
        awaitInVirtualTime(services.clock(), services.root().preferences().saveUserToken(backend->demoToken()));
        if (regenerated)
            backend->area<standin::PastSessionsArea>()->regenerated.insert(u"demo-session-1"_s);

        // Declared after the services and the backend, so it is destroyed before them.
        QmlLoadHelper qml;
        auto *root = qobject_cast<QQuickItem *>(
            qml.loadType(u"Tovana.PastSessions"_s, u"SessionGraphScreen"_s,
                         {{u"width"_s, width},
                          {u"height"_s, 600},
                          {u"sessionId"_s, u"demo-session-1"_s},
                          {u"title"_s, u"Settling in"_s}},
                         u"session_overview_%1_%2"_s.arg(regenerated ? u"content"_s : u"placeholder"_s).arg(width)));
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        auto *controller = root->property("controller").value<SessionGraphController *>();
        QVERIFY(controller);
        // The condition is polled while virtual time moves, so delays on the services' clock cost
        // no real waiting.
        QVERIFY(pumpUntil(services.clock(), [&] { return controller->hasOverview(); }));
        QTest::qWait(20);
        QVERIFY(itemByName(root, u"moodCard"_s)->isVisible());
        // Expected in the placeholder row too: an overview can be due for regeneration while its
        // texts are still shown as they stand.
        QCOMPARE(controller->summaryGenerating(), false);
        QCOMPARE(controller->takeawaysGenerating(), false);
        // The messages tab loads its bubbles.
        root->setProperty("currentTab", 1);
        // Found by type among the root's descendants, because the root's own controller property
        // holds the SessionGraphController.
        auto *tab = root->findChild<ChatHistoryTabController *>();
        QVERIFY(tab);
        QVERIFY(pumpUntil(services.clock(), [&] { return !tab->loading(); }));
        QTest::qWait(20);
        QVERIFY(itemByName(root, u"continueButton"_s)->isVisible());
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
        controller->close();
        Connectivity::setInstance(nullptr);
    }

    // A session without messages shows the empty card and no continue button.
    void emptyHistoryTabLoads()
    {
        TestServices services;
        TestBackend backend;
        Connectivity::setInstance(std::make_shared<FakeConnectivity>());
        awaitInVirtualTime(services.clock(), services.root().preferences().saveUserToken(backend->demoToken()));
        QmlLoadHelper qml;
        auto *root = qobject_cast<QQuickItem *>(
            qml.loadType(u"Tovana.PastSessions"_s, u"ChatHistoryTab"_s,
                         {{u"width"_s, 800}, {u"height"_s, 600}, {u"sessionId"_s, u"an-empty-session"_s}}));
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        auto *controller = root->property("controller").value<ChatHistoryTabController *>();
        QVERIFY(pumpUntil(services.clock(), [&] { return !controller->loading(); }));
        QTest::qWait(20);
        QVERIFY(itemByName(root, u"emptyCard"_s)->isVisible());
        // The button is hidden, not absent: itemByName still has to find it, since its result is
        // dereferenced.
        QVERIFY(!itemByName(root, u"continueButton"_s)->isVisible());
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
        Connectivity::setInstance(nullptr);
    }
};

QTEST_MAIN(TestPastSessionScreens)
#include "tst_past_session_screens.moc"
