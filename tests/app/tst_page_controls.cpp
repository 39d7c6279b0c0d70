// Every page of the route table, opened over the home page in the real root
// window, closes by its own back or close control: a click on it brings the
// home page back, and no QML warning or error is printed on the way (a
// control whose handler names something its file cannot see dies silently
// in the app, with only a line on the console).
#include "contrast_probe.h"
#include "root_window_fixture.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace tovana;
using namespace tovana::test;
using namespace Qt::StringLiterals;

namespace {

// How a page is opened and left: the control that leaves it, and the one
// that confirms leaving where the page asks first.
struct PageExit
{
    QVariantMap arguments;
    QString control = u"backButton"_s;
    QString confirm;
};

// Pages that cannot be left by a control of their own, with the reason.
const QMap<QString, QString> &pagesWithoutAnExit()
{
    static const QMap<QString, QString> pages{
        {u"EnhancedSplashScreen"_s, u"the first page: there is nothing behind it"_s},
        {u"ChatHomeWrapper"_s, u"the home page the others return to"_s},
        {u"UnifiedAuthScreen"_s, u"sign-in: the way out is signing in"_s},
        {u"ConnectHomeScreenV2"_s, u"a tab of the home page, shown there without a back control"_s},
        {u"VideoRoomScreenV2"_s, u"a call: it is left by hanging up, which needs a joined room"_s},
        {u"VideoRoomScreen"_s, u"a group call: it is left by hanging up, which needs a joined room"_s},
        {u"OutgoingCallScreen"_s, u"the ring: it is left by cancelling the call, which needs one ringing"_s},
        {u"MatchmakingWaitingScreen"_s, u"the search: its close asks the queue first, which needs a search"_s},
        {u"ChatScreen"_s, u"the chat package's screen has no back control of its own"_s},
        {u"LocationMapPicker"_s, u"its \"Go back\" shows only where no map can be drawn"_s},
    };
    return pages;
}

// Pages whose exit is not a plain "backButton", or that need arguments to
// show it; every other page of the table leaves by its "backButton".
const QMap<QString, PageExit> &pageExits()
{
    static const QMap<QString, PageExit> exits{
        {u"SessionsDrawer"_s, {{}, u"drawerVeil"_s, {}}},
        {u"SideNavigationScreen"_s, {{}, u"menuBack"_s, {}}},
        {u"NotificationPermissionScreen"_s, {{}, u"skipPill"_s, {}}},
        {u"VideoCallResultsScreen"_s,
         {{{u"roomId"_s, u"room-1"_s}, {u"durationMs"_s, 300000}, {u"partnerName"_s, u"Jamie"_s}},
          u"closeButton"_s,
          {}}},
        {u"LanguagePickerScreen"_s, {{}, u"languageBack"_s, {}}},
        {u"ClipPlayerScreen"_s, {{}, u"closeButton"_s, {}}},
        {u"DmChatScreen"_s, {{{u"channelId"_s, u"c-1"_s}, {u"contactName"_s, u"Jamie"_s}}, u"backButton"_s, {}}},
        {u"DMInboxScreen"_s, {{{u"showHeader"_s, true}}, u"backButton"_s, {}}},
        {u"SessionDetailScreen"_s, {{{u"roomId"_s, u"past-room-jamie-1"_s}}, u"backButton"_s, {}}},
        {u"SessionGraphScreen"_s, {{{u"sessionId"_s, u"demo-session-1"_s}}, u"backButton"_s, {}}},
        {u"UsernameChangeScreen"_s, {{{u"currentHandle"_s, u"demo"_s}}, u"backButton"_s, {}}},
        {u"IntakeWizard"_s, {{{u"origin"_s, u"connectGate"_s}, {u"phase"_s, 1}}, u"backButton"_s, {}}},
    };
    return exits;
}

} // namespace

class TestPageControls : public QObject
{
    Q_OBJECT

    using Shell = RootWindow;

    static bool start(Shell &shell)
    {
        if (!shell.load())
            return false;
        AppNavigator::instance().pushAndRemoveUntil(u"ChatHomeWrapper"_s);
        return shell.runUntil([&] { return itemByName(shell.stack, u"homePages"_s) && shell.settled(); });
    }

    // The control by its name, on the page or in a sheet or dialog it opened,
    // once it is shown and can take a click.
    static QQuickItem *shownControl(Shell &shell, QQuickItem *page, const QString &name)
    {
        for (auto *root : {page, shell.window->contentItem()}) {
            for (auto *item : itemsByName(root, name)) {
                if (item->isVisible() && item->isEnabled() && item->width() > 0 && item->height() > 0)
                    return item;
            }
        }
        return nullptr;
    }

    static void click(Shell &shell, QQuickItem *item)
    {
        const auto at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QTest::mouseClick(shell.window, Qt::LeftButton, {}, at);
    }

private Q_SLOTS:
    // The table here names every page the root window knows, so a page added
    // to the route table later is checked too, or said to have no exit.
    void everyPageIsNamedHere()
    {
        Shell shell;
        QVERIFY(start(shell));
        const auto pages = shell.window->property("pageComponents").toMap();
        QVERIFY(pages.size() > 20);
        for (auto it = pages.cbegin(); it != pages.cend(); ++it) {
            const bool withoutExit = pagesWithoutAnExit().contains(it.key());
            QVERIFY2(!withoutExit || !pageExits().contains(it.key()), qPrintable(it.key()));
        }
        for (const auto &page : pageExits().keys())
            QVERIFY2(pages.contains(page), qPrintable(page + u" is no page of the route table"_s));
        for (const auto &page : pagesWithoutAnExit().keys())
            QVERIFY2(pages.contains(page), qPrintable(page + u" is no page of the route table"_s));
    }

    void everyPageClosesByItsOwnControl_data()
    {
        QTest::addColumn<QString>("page");
        Shell shell;
        QVERIFY(start(shell));
        const auto pages = shell.window->property("pageComponents").toMap();
        for (auto it = pages.cbegin(); it != pages.cend(); ++it) {
            if (!pagesWithoutAnExit().contains(it.key()))
                QTest::newRow(qPrintable(it.key())) << it.key();
        }
    }
    void everyPageClosesByItsOwnControl()
    {
        QFETCH(QString, page);
        Shell shell;
        QVERIFY(start(shell));
        auto *home = shell.top();
        QVERIFY(home);
        const auto exit = pageExits().value(page);

        AppNavigator::instance().push(page, exit.arguments);
        QVERIFY(shell.runUntil([&] { return shell.top() != home && shell.settled(); }));
        auto *shown = shell.top();
        QVERIFY(shell.window->isExposed());
        QCOMPARE(AppNavigator::instance().depth(), 2);

        QQuickItem *control = nullptr;
        QVERIFY2(shell.runUntil([&] { return (control = shownControl(shell, shown, exit.control)); }),
                 qPrintable(u"no shown control named "_s + exit.control));
        // Whatever slides the page in has ended: the click lands where the
        // control is drawn.
        QVERIFY(shell.runUntil([&] { return shell.settled(); }));
        QVERIFY(waitForItemToSettle(control));
        click(shell, control);
        if (!exit.confirm.isEmpty()) {
            QQuickItem *confirm = nullptr;
            QVERIFY(shell.runUntil([&] { return (confirm = shownControl(shell, shown, exit.confirm)); }));
            click(shell, confirm);
        }
        QVERIFY2(shell.runUntil([&] { return AppNavigator::instance().depth() == 1; }),
                 qPrintable(u"still open: "_s + AppNavigator::instance().pageNames().join(u", "_s)));
        // Back on a home page (a page that leaves by going on, as the
        // notification prompt does, opens a fresh one).
        QVERIFY(shell.runUntil([&] { return shell.top() && shell.top() != shown && shell.settled(); }));
        QVERIFY(shell.top()->isVisible());
        QCOMPARE(AppNavigator::instance().topPage(), u"ChatHomeWrapper"_s);
        QVERIFY2(shell.helper.warnings().isEmpty(), qPrintable(shell.helper.warnings().join(u'\n')));
    }
};

QTEST_MAIN(TestPageControls)
#include "tst_page_controls.moc"
