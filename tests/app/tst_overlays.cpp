// Every overlay of the signed-in screens, in the real root window: a drawer,
// menu, sheet or dialog closed by Escape, by its veil or by its own button
// closes just itself and leaves the page under it shown and answering.
#include "contrast_probe.h"
#include "fake_identity_client.h"
#include "qml_load_helper.h"
#include "task_probe.h"
#include "test_backend.h"
#include "test_services.h"

#include "foundation/storage_service.h"
#include "shell/app_navigator.h"
#include "shell/keyboard_shortcut_manager.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace tovana;
using namespace tovana::test;
using namespace Qt::StringLiterals;

// Each test builds its own Shell, has start() load the root window and bring up the talk tab, then
// sends clicks and keys and reads the outcome from QML properties and AppNavigator. The drawer and
// the menu are pages on the navigator's stack, so depth and top page tell whether they are open.
// Sheets and dialogs are popups inside a page, which leave the depth alone and are followed
// through "opened" and "visible". The closing tests for the talk page and the panels end in
// verifyHomeUsable(), where a tab click proves that no leftover veil still takes the input. The
// navigator and the shortcut manager outlive a test, so start() resets both before loading.
class TestOverlays : public QObject
{
    Q_OBJECT

    enum Closing { ByEscape, ByVeil, ByButton };

    struct Shell
    {
        // Members are destroyed in reverse order, so the QML helper goes first, while the
        // identity, backend and services that the screens may use still exist. Keep the helper
        // below them.
        TestServices services;
        TestBackend backend;
        FakeIdentityGuard identity;
        QmlLoadHelper helper;
        // Both pointers stay null until start() fills them in; the lookups below answer null while
        // there is no stack.
        QQuickWindow *window = nullptr;
        QQuickItem *stack = nullptr;

        QQuickItem *home() const { return stack ? itemByName(stack, u"homePages"_s) : nullptr; }
        QQuickItem *talk() const { return stack ? itemByName(stack, u"chatHomeScreen"_s) : nullptr; }
        // Climbs from "homePages" to the ancestor that is a direct child of the stack. That is the
        // item the stack moves and fades, so opacity and x have to be read there and not on an
        // inner item. Null when the home page is not made yet, which lets start() poll it.
        QQuickItem *homeRoot() const
        {
            for (auto *item = home(); item; item = item->parentItem()) {
                if (item->parentItem() == stack)
                    return item;
            }
            return nullptr;
        }
        void click(QQuickItem *item, QPointF at = {-1, -1}) const
        {
            // A negative x stands for the centre: an item of 40 by 20 is clicked at (10 + 10, 10),
            // that is (20, 10), then mapped to the scene. Only x is looked at, so a given point
            // needs x of 0 or more.
            const QPointF local = at.x() < 0 ? QPointF(item->width() / 2, item->height() / 2) : at;
            QTest::mouseClick(window, Qt::LeftButton, {}, item->mapToScene(local).toPoint());
        }
        void clickWindow(QPoint at) const { QTest::mouseClick(window, Qt::LeftButton, {}, at); }
    };

    // "opened" turns true only once the enter transition is over, while "visible" stays true until
    // the exit transition ends. So tests wait on this for opening and on "visible" for closing. A
    // null popup counts as not open.
    static bool open(QObject *popup) { return popup && popup->property("opened").toBool(); }

    // The home container alone, fully shown in place, and taking a click.
    static void verifyHomeUsable(Shell &shell)
    {
        // A failed check in here returns from this helper only, not from the calling test, so
        // callers keep this call as their last step.
        QTRY_COMPARE(AppNavigator::instance().depth(), 1);
        QTRY_COMPARE(shell.stack->property("depth").toInt(), 1);
        // The opacity and x checks below do not retry, so the stack's transition has to be over
        // before they run.
        QTRY_VERIFY(!shell.stack->property("busy").toBool());
        auto *home = shell.homeRoot();
        QVERIFY(home);
        QVERIFY(home->isVisible());
        QCOMPARE(home->opacity(), 1.0);
        QCOMPARE(home->x(), 0.0);
        auto *controller = home->property("controller").value<QObject *>();
        QVERIFY(controller);
        // start() left tab 0 current, so the index can become 1 only if this click got through to
        // the tab bar.
        shell.click(itemByName(home, u"tab1"_s));
        QTRY_COMPARE(controller->property("currentIndex").toInt(), 1);
    }

private Q_SLOTS:
    void panelsCloseToTheHomePage_data()
    {
        QTest::addColumn<QString>("opener");
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("closing");
        // The enum travels as an int because the column is declared as int; the switch in the test
        // compares it with the enumerators again.
        QTest::newRow("drawer by Escape") << u"drawerButton"_s << u"SessionsDrawer"_s << int(ByEscape);
        QTest::newRow("drawer by its veil") << u"drawerButton"_s << u"SessionsDrawer"_s << int(ByVeil);
        QTest::newRow("menu by Escape") << u"sideMenuButton"_s << u"SideNavigationScreen"_s << int(ByEscape);
        QTest::newRow("menu by its veil") << u"sideMenuButton"_s << u"SideNavigationScreen"_s << int(ByVeil);
        QTest::newRow("menu by its back button") << u"sideMenuButton"_s << u"SideNavigationScreen"_s << int(ByButton);
    }
    void panelsCloseToTheHomePage()
    {
        QFETCH(QString, opener);
        QFETCH(QString, page);
        QFETCH(int, closing);
        Shell shell;
        QVERIFY(start(shell));

        shell.click(itemByName(shell.homeRoot(), opener));
        QTRY_COMPARE(AppNavigator::instance().topPage(), page);
        // The navigator's route and the stack's items are checked separately: 2 means the home
        // page is still there with the panel over it.
        QTRY_COMPARE(shell.stack->property("depth").toInt(), 2);
        // The page stays in sight under the panel's veil.
        QTRY_COMPARE(shell.homeRoot()->opacity(), 1.0);
        QVERIFY(shell.homeRoot()->isVisible());
        const bool drawer = page == u"SessionsDrawer"_s;
        // The panel has slid in.
        auto *panel = itemByName(shell.stack, drawer ? u"drawerPanel"_s : u"menuPanel"_s);
        // The click points below depend on where the panel rests, so it must have stopped moving
        // first.
        QVERIFY(panel && waitForItemToSettle(panel));

        switch (closing) {
        case ByEscape:
            QTest::keyClick(shell.window, Qt::Key_Escape);
            break;
        case ByVeil:
            // The click must miss the panel: near the right edge for the drawer, near the left
            // edge for the menu. In a window 1280 wide that is x = 1260 or x = 20.
            shell.clickWindow(QPoint(drawer ? shell.window->width() - 20 : 20, shell.window->height() / 2));
            break;
        case ByButton:
            shell.click(itemByName(shell.stack, u"menuBack"_s));
            break;
        }
        verifyHomeUsable(shell);
    }

    // An open panel stays in sight when the window changes size.
    void panelsStayOpenWhenTheWindowResizes_data()
    {
        QTest::addColumn<QString>("opener");
        QTest::addColumn<QString>("panel");
        QTest::newRow("drawer") << u"drawerButton"_s << u"drawerPanel"_s;
        QTest::newRow("menu") << u"sideMenuButton"_s << u"menuPanel"_s;
    }
    void panelsStayOpenWhenTheWindowResizes()
    {
        QFETCH(QString, opener);
        QFETCH(QString, panel);
        Shell shell;
        QVERIFY(start(shell));
        shell.click(itemByName(shell.homeRoot(), opener));
        QTRY_COMPARE(shell.stack->property("depth").toInt(), 2);
        QPointer<QQuickItem> item;
        // The panel may turn up later than the depth changes, so the lookup itself is retried; the
        // inner parentheses mark the assignment as intended.
        QTRY_VERIFY((item = itemByName(shell.stack, panel)));
        // Where the panel is once the window's size reached the scene; it
        // slides in and follows a resize over a few frames, however slowly
        // this machine draws them, so each check waits for the layout.
        const auto onScreen = [&] { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); };
        // The window can report its new size before the scene is laid out, so both widths must
        // agree. An empty panel is refused because it would pass the edge checks trivially. At 800
        // wide, a panel spanning 480 to 800 passes, while one still at 960 to 1280 fails. The half
        // pixel allows for rounding.
        const auto inSight = [&](QSize size) {
            const auto rect = onScreen();
            return shell.window->size() == size && qRound(shell.window->contentItem()->width()) == size.width()
                   && rect.width() > 0 && rect.left() >= 0 && rect.right() <= size.width() + 0.5;
        };
        // A lambda, so that the message gives the position after the wait ran out and not the one
        // before it.
        const auto where = [&] { return u"%1 at %2..%3"_s.arg(panel).arg(onScreen().left()).arg(onScreen().right()); };
        QTRY_VERIFY2(inSight(shell.window->size()), qPrintable(where()));
        for (const QSize size : {QSize(800, 600), QSize(1280, 800)}) {
            shell.window->resize(size);
            QTRY_VERIFY2(inSight(size), qPrintable(where()));
            QVERIFY(item->isVisible());
            QCOMPARE(shell.stack->property("depth").toInt(), 2);
        }
    }

    // The drawer and the menu open from the keyboard too: Tab reaches their
    // buttons, which show the focus ring and a tooltip, and Enter or Space
    // presses them rather than switching the talk page's input.
    void panelsOpenFromTheKeyboard_data()
    {
        QTest::addColumn<QString>("opener");
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("key");
        QTest::newRow("drawer by Enter") << u"drawerButton"_s << u"SessionsDrawer"_s << int(Qt::Key_Return);
        QTest::newRow("drawer by Space") << u"drawerButton"_s << u"SessionsDrawer"_s << int(Qt::Key_Space);
        QTest::newRow("menu by Enter") << u"sideMenuButton"_s << u"SideNavigationScreen"_s << int(Qt::Key_Return);
        QTest::newRow("menu by Space") << u"sideMenuButton"_s << u"SideNavigationScreen"_s << int(Qt::Key_Space);
    }
    void panelsOpenFromTheKeyboard()
    {
        QFETCH(QString, opener);
        QFETCH(QString, page);
        QFETCH(int, key);
        Shell shell;
        QVERIFY(start(shell));
        auto *talk = shell.talk();
        auto *button = itemByName(shell.homeRoot(), opener);
        QVERIFY(button);
        // Tabs until the button has focus, 30 times at most; the check after the loop turns a
        // button that Tab cannot reach into a failure instead of an endless loop.
        for (int i = 0; i < 30 && !button->hasActiveFocus(); ++i)
            QTest::keyClick(shell.window, Qt::Key_Tab);
        QVERIFY(button->hasActiveFocus());
        QVERIFY(itemByName(button, u"focusRing"_s)->isVisible());
        // A tooltip is a popup and no visual item, so it is searched among the QObject children
        // and not with itemByName().
        auto *toolTip = button->findChild<QObject *>(u"toolTip"_s);
        QVERIFY(toolTip && !toolTip->property("text").toString().isEmpty());
        QTRY_VERIFY(toolTip->property("visible").toBool());
        // Taken before the key press and compared afterwards: a key that also reached the talk
        // page would flip the mode even though the panel opened.
        const bool textMode = talk->property("isTextInputMode").toBool();
        QTest::keyClick(shell.window, Qt::Key(key));
        QTRY_COMPARE(AppNavigator::instance().topPage(), page);
        QCOMPARE(talk->property("isTextInputMode").toBool(), textMode);
    }

    // A sheet over a page closes by itself on Escape; the page stays.
    void aSheetOverAPageClosesAlone()
    {
        Shell shell;
        QVERIFY(start(shell));
        AppNavigator::instance().push(u"FriendsScreen"_s);
        QTRY_COMPARE(AppNavigator::instance().topPage(), u"FriendsScreen"_s);
        QPointer<QObject> sheet;
        // Retried because the stack's current item can still be the previous page right after the
        // push.
        QTRY_VERIFY(
            (sheet =
                 shell.stack->property("currentItem").value<QQuickItem *>()->findChild<QObject *>(u"profileSheet"_s)));
        sheet->setProperty("person", QVariantMap{{u"userId"_s, u"u-1"_s}, {u"handle"_s, u"ada_l"_s}});
        QVERIFY(QMetaObject::invokeMethod(sheet, "open"));
        QTRY_VERIFY(open(sheet));
        QTest::keyClick(shell.window, Qt::Key_Escape);
        // The QPointer turns null if the page is destroyed together with its sheet, so an Escape
        // that closed both fails here.
        QTRY_VERIFY(sheet && !sheet->property("visible").toBool());
        // The top page is already the expected one, so the comparison would pass at once; the
        // pause gives an unwanted second close time to show itself.
        QTest::qWait(300);
        QCOMPARE(AppNavigator::instance().topPage(), u"FriendsScreen"_s);
    }

    void sheetsAndDialogsCloseToTheTalkPage_data()
    {
        QTest::addColumn<QString>("overlay");
        QTest::addColumn<int>("closing");
        QTest::newRow("picker by Escape") << u"attachmentPickerSheet"_s << int(ByEscape);
        QTest::newRow("picker by its veil") << u"attachmentPickerSheet"_s << int(ByVeil);
        QTest::newRow("camera by Escape") << u"cameraCaptureDialog"_s << int(ByEscape);
        QTest::newRow("camera by Cancel") << u"cameraCaptureDialog"_s << int(ByButton);
        QTest::newRow("message actions by Escape") << u"messageActionSheet"_s << int(ByEscape);
        QTest::newRow("message actions by its veil") << u"messageActionSheet"_s << int(ByVeil);
        QTest::newRow("delete dialog by Escape") << u"deleteDialog"_s << int(ByEscape);
    }
    void sheetsAndDialogsCloseToTheTalkPage()
    {
        QFETCH(QString, overlay);
        QFETCH(int, closing);
        Shell shell;
        QVERIFY(start(shell));
        auto *talk = shell.talk();
        QVERIFY(talk);
        // Text input on: an Escape that reached the page would close it.
        auto *chatState = talk->property("chatState").value<QObject *>();
        QVERIFY(QMetaObject::invokeMethod(talk, "toggleTextInputMode"));
        QTRY_VERIFY(talk->property("isTextInputMode").toBool());

        // The picker is opened in every row, also for the other overlays, because the camera
        // dialog is reached through the picker's own property.
        QVERIFY(QMetaObject::invokeMethod(talk, "showAttachmentPickerFromShortcut"));
        QObject *picker = nullptr;
        QTRY_VERIFY((picker = talk->findChild<QObject *>(u"attachmentPickerSheet"_s)) && open(picker));
        QObject *popup = picker;
        if (overlay != u"attachmentPickerSheet"_s) {
            QVERIFY(QMetaObject::invokeMethod(picker, "close"));
            // Waits until the picker is fully gone, so that the Escape or click below can only
            // meet the overlay under test.
            QTRY_VERIFY(!picker->property("visible").toBool());
            popup = overlay == u"cameraCaptureDialog"_s ? picker->property("cameraDialog").value<QObject *>()
                                                        : talk->findChild<QObject *>(overlay);
            QVERIFY(popup);
            // Gives the message overlays a message to act on. On a popup that declares no such
            // property, setProperty() merely adds a dynamic one.
            popup->setProperty("bubbleId", 1);
            QVERIFY(QMetaObject::invokeMethod(popup, "open"));
        }
        QTRY_VERIFY(open(popup));

        switch (closing) {
        case ByEscape:
            QTest::keyClick(shell.window, Qt::Key_Escape);
            break;
        case ByVeil:
            // Half way across and 100 down from the top, a point that has to stay above the sheet
            // to hit its veil.
            shell.clickWindow(QPoint(shell.window->width() / 2, 100));
            break;
        case ByButton:
            shell.click(itemByName(popup->property("contentItem").value<QQuickItem *>(), u"cancelButton"_s));
            break;
        }
        QTRY_VERIFY(!popup->property("visible").toBool());
        // Only the overlay closed.
        QVERIFY(talk->property("isTextInputMode").toBool());
        QVERIFY(chatState);
        verifyHomeUsable(shell);
    }

    void keysReachWhatIsShown()
    {
        Shell shell;
        QVERIFY(start(shell));
        auto *talk = shell.talk();
        QVERIFY(QMetaObject::invokeMethod(talk, "toggleTextInputMode"));
        auto *field = itemByName(talk, u"messageField"_s);
        QVERIFY(field);
        QTRY_VERIFY(field->hasActiveFocus());

        // Another tab: the hidden message field gives up the keyboard, so
        // Control-F opens the inbox and Escape closes that, not the field.
        shell.click(itemByName(shell.homeRoot(), u"tab2"_s));
        QTRY_VERIFY(!field->hasActiveFocus());
        QTest::keyClick(shell.window, Qt::Key_F, Qt::ControlModifier);
        QTRY_COMPARE(AppNavigator::instance().topPage(), u"DMInboxScreen"_s);
        // The navigator can name the inbox before its transition has ended; the pause lets it
        // finish before Escape is sent.
        QTest::qWait(400);
        QTest::keyClick(shell.window, Qt::Key_Escape);
        QTRY_COMPARE(AppNavigator::instance().depth(), 1);
        QVERIFY(talk->property("isTextInputMode").toBool());

        // Back on the talk tab the field takes the keyboard again.
        QTRY_VERIFY(!shell.stack->property("busy").toBool());
        shell.click(itemByName(shell.homeRoot(), u"tab0"_s));
        QTRY_VERIFY(field->hasActiveFocus());
    }

private:
    // Reports failure by its result, since a test macro in here would not stop the caller; callers
    // wrap it in QVERIFY.
    static bool start(Shell &shell)
    {
        // Set before the window is loaded, so the screens find a signed-in person from the start.
        shell.identity->signedIn = true;
        TaskProbe<void> storage(StorageService::instance().init());
        if (!storage.wait())
            return false;
        // Both resets come before the load, so the new window starts without pages or shortcut
        // state from the previous test.
        KeyboardShortcutManager::resetForTesting();
        AppNavigator::resetForTesting();
        auto *root = shell.helper.load(QUrl(u"qrc:/qt/qml/Tovana/App/Main.qml"_s));
        shell.window = qobject_cast<QQuickWindow *>(root);
        if (!shell.window)
            return false;
        shell.stack = itemByName(shell.window->contentItem(), u"pages"_s);
        // With a session the home container opens; its tabs are made when first shown.
        AppNavigator::instance().pushAndRemoveUntil(u"ChatHomeWrapper"_s);
        // homeRoot() is tested first: it is null without a stack, so the stack is not read then.
        if (!QTest::qWaitFor([&] { return shell.homeRoot() && !shell.stack->property("busy").toBool(); },
                             TOVANA_TEST_WAIT_MS))
            return false;
        auto *controller = shell.homeRoot()->property("controller").value<QObject *>();
        QMetaObject::invokeMethod(controller, "requestTab", Q_ARG(int, 0));
        // The index alone is not enough: the talk page is made when its tab is first shown, and
        // tests use talk() right after this returns.
        return QTest::qWaitFor([&] { return controller->property("currentIndex").toInt() == 0 && shell.talk(); },
                               TOVANA_TEST_WAIT_MS);
    }
};

// The class with Q_OBJECT lives in this source file, so its generated meta-object code is included
// below, after the class is complete.
QTEST_MAIN(TestOverlays)
#include "tst_overlays.moc"
