/*
 * Loads the matchmaking home page and the language page from QML with a fixture behind them, then
 * drives them by method calls, mouse events and property writes. Objects are found by name from
 * the loaded root, so a renamed object in the QML fails a test here. Each test declares its
 * ConnectFixture before its QmlLoadHelper; C++ destroys locals in reverse, so the helper goes
 * first while the fixture still stands. What the helper collected as warnings serves both as the
 * message of a failed load and, in the tests that end with it, as a last check that must be empty.
 */
#include "connect_fixture.h"

#include "qml_load_helper.h"
#include "shell/app_navigator.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

// The connect tab, each of its sheets and dialogs, and the language page
// load offscreen without a warning.
class TestConnectScreens : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row names an object on the page and the method that opens it, which is openSheet, open
    // or show depending on the object. The first row leaves both empty, so it checks the bare page
    // alone.
    void screenAndEverySheetLoad_data()
    {
        QTest::addColumn<QString>("overlay");
        QTest::addColumn<QString>("method");
        QTest::newRow("screen") << QString() << QString();
        QTest::newRow("preferences") << u"preferencesSheet"_s << u"openSheet"_s;
        QTest::newRow("match mode") << u"matchModeSheet"_s << u"open"_s;
        QTest::newRow("how it works") << u"howItWorksSheet"_s << u"open"_s;
        QTest::newRow("verse") << u"verseExplainSheet"_s << u"open"_s;
        QTest::newRow("photo") << u"photoSheet"_s << u"open"_s;
        QTest::newRow("guidelines") << u"guidelines"_s << u"show"_s;
        QTest::newRow("already searching") << u"alreadySearching"_s << u"show"_s;
        QTest::newRow("unavailable") << u"unavailable"_s << u"show"_s;
        QTest::newRow("session expired") << u"expired"_s << u"show"_s;
        QTest::newRow("permissions") << u"permissionsDialog"_s << u"show"_s;
    }
    void screenAndEverySheetLoad()
    {
        QFETCH(QString, overlay);
        QFETCH(QString, method);
        ConnectFixture f;
        QmlLoadHelper helper;
        // The last argument differs from row to row: connect_screen for the bare page,
        // connect_photoSheet for the photo row.
        auto *root = helper.loadType(u"Tovana.Matchmaking"_s, u"ConnectHomeScreenV2"_s,
                                     {{u"width"_s, 1280}, {u"height"_s, 800}, {u"takesKeyboardFocus"_s, true}},
                                     u"connect_"_s + (overlay.isEmpty() ? u"screen"_s : overlay));
        // A null root means the load failed, and the collected warnings become the failure text.
        QVERIFY2(root, qPrintable(helper.warnings().join(u'\n')));
        f.settle();
        if (!overlay.isEmpty()) {
            auto *target = root->findChild<QObject *>(overlay);
            QVERIFY2(target, qPrintable(overlay));
            // The method is looked up by name at run time. invokeMethod returns false when there
            // is none that fits, so a renamed method fails here instead of leaving the overlay
            // closed.
            QVERIFY(QMetaObject::invokeMethod(target, method.toUtf8().constData()));
            // The wait runs the event loop so that the overlay can open; visible is then read
            // once, not polled.
            QTest::qWait(200);
            QVERIFY(target->property("visible").toBool());
        }
        // A short extra turn of the event loop lets late warnings arrive. The check below
        // therefore covers bindings evaluated on opening as well as those run at load.
        QTest::qWait(50);
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(helper.warnings().join(u'\n')));
    }

    // The round buttons and the verse's heart and cross name what they do in
    // the design system's tooltip, on hover and on keyboard focus.
    void iconButtonsNameWhatTheyDo()
    {
        ConnectFixture f;
        QmlLoadHelper helper;
        // The cast yields null both for a failed load and for a root that is no visual item, so
        // one check covers both.
        auto *root = qobject_cast<QQuickItem *>(
            helper.loadType(u"Tovana.Matchmaking"_s, u"ConnectHomeScreenV2"_s,
                            {{u"width"_s, 1280}, {u"height"_s, 800}, {u"takesKeyboardFocus"_s, true}}));
        QVERIFY(root);
        f.settle();
        for (const auto *name :
             {"howItWorksButton", "historyButton", "preferencesButton", "verseHelpful", "verseNotForMe"}) {
            auto *button = root->findChild<QQuickItem *>(QString::fromLatin1(name));
            QVERIFY2(button, name);
            auto *tip = button->findChild<QObject *>(u"toolTip"_s);
            // The null test comes first and stops the expression before a missing tooltip is used.
            // The class is compared by name, which needs no private Qt header.
            QVERIFY2(tip && tip->inherits("QQuickToolTip") && !tip->property("text").toString().isEmpty(), name);
        }
        auto *help = root->findChild<QQuickItem *>(u"howItWorksButton"_s);
        auto *tip = help->findChild<QObject *>(u"toolTip"_s);
        // Hidden at the start, so the tooltip seen below is the result of the mouse move.
        QVERIFY(!tip->property("visible").toBool());
        // The button's centre is mapped from its own coordinates to the scene, because the mouse
        // event takes a position in the window.
        QTest::mouseMove(helper.window(), help->mapToScene({help->width() / 2, help->height() / 2}).toPoint());
        // Polled rather than read once, since a tooltip may open only after a delay.
        QTRY_VERIFY(tip->property("visible").toBool());
        QCOMPARE(tip->property("text").toString(), u"How it works"_s);
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(helper.warnings().join(u'\n')));
    }

    // A sheet over the camera backdrop is opaque: nothing of the page shows
    // through its texts.
    void sheetsAreOpaque_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::newRow("match mode") << u"matchModeSheet"_s;
        QTest::newRow("how it works") << u"howItWorksSheet"_s;
    }
    void sheetsAreOpaque()
    {
        QFETCH(QString, sheet);
        ConnectFixture f;
        QmlLoadHelper helper;
        auto *root = helper.loadType(u"Tovana.Matchmaking"_s, u"ConnectHomeScreenV2"_s,
                                     {{u"width"_s, 1280}, {u"height"_s, 800}, {u"takesKeyboardFocus"_s, true}});
        QVERIFY2(root, qPrintable(helper.warnings().join(u'\n')));
        f.settle();
        auto *popup = root->findChild<QObject *>(sheet);
        QVERIFY(popup);
        QVERIFY(QMetaObject::invokeMethod(popup, "open"));
        // Waits for a fade to finish; read straight after open, the opacity could still be below
        // 1.
        QTRY_COMPARE(popup->property("opacity").toReal(), 1.0);
        auto *background = popup->property("background").value<QQuickItem *>();
        QVERIFY(background);
        // Item opacity and colour alpha are separate, and either one below its maximum would let
        // the page through. Both are checked: 1.0 for the item, 255 for the colour.
        QCOMPARE(background->opacity(), 1.0);
        QCOMPARE(background->property("color").value<QColor>().alpha(), 255);
    }

    // Without a camera picture, the camera's state (spinner, text or glyph)
    // stays clear of the intentions and their heading at every window size.
    void cameraStatusStaysClearOfTheIntentions_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("1280x800") << 1280 << 800;
        QTest::newRow("800x600") << 800 << 600;
        QTest::newRow("1920x1080") << 1920 << 1080;
    }
    void cameraStatusStaysClearOfTheIntentions()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        ConnectFixture f;
        QmlLoadHelper helper;
        auto *root = qobject_cast<QQuickItem *>(
            helper.loadType(u"Tovana.Matchmaking"_s, u"ConnectHomeScreenV2"_s,
                            {{u"width"_s, width}, {u"height"_s, height}, {u"takesKeyboardFocus"_s, true}}));
        QVERIFY2(root, qPrintable(helper.warnings().join(u'\n')));
        f.settle();
        auto *status = itemByName(root, u"cameraStatus"_s);
        auto *categories = itemByName(root, u"categories"_s);
        QVERIFY(status && categories);
        // A rectangle without height intersects nothing, so a collapsed status would pass the
        // overlap check without proving anything.
        QVERIFY(status->height() > 0);
        // Both rectangles are mapped to the scene, as x and y relative to different parents could
        // not be compared.
        const QRectF statusRect = status->mapRectToScene(QRectF(0, 0, status->width(), status->height()));
        const QRectF categoriesRect = categories->mapRectToScene(
            QRectF(0, 0, categories->width(), categories->height()));
        // Touching edges do not count as an overlap: a status ending at y 140 passes with
        // intentions that begin at y 140.
        QVERIFY2(!statusRect.intersects(categoriesRect),
                 qPrintable(u"status %1,%2 %3x%4 meets the intentions at %5"_s.arg(statusRect.x())
                                .arg(statusRect.y())
                                .arg(statusRect.width())
                                .arg(statusRect.height())
                                .arg(categoriesRect.y())));
    }

    // A click on a card off the centre brings it to the centre (the card's
    // handler once named the list through an id its MouseArea shadows).
    void clickingAnOffCentreCardTurnsTheWheel()
    {
        ConnectFixture f;
        QmlLoadHelper helper;
        auto *root = helper.loadType(u"Tovana.Matchmaking"_s, u"ConnectHomeScreenV2"_s,
                                     {{u"width"_s, 1280}, {u"height"_s, 800}, {u"takesKeyboardFocus"_s, true}},
                                     u"connect_wheel"_s);
        QVERIFY2(root, qPrintable(helper.warnings().join(u'\n')));
        f.settle();
        auto *item = qobject_cast<QQuickItem *>(root);
        auto *wheel = itemByName(item, u"intentionWheel"_s);
        QVERIFY(wheel);
        const int before = wheel->property("currentIndex").toInt();
        // Picks a direct neighbour without going below zero: from index 0 the target is 1, from
        // index 3 it is 2. A wheel standing at 0 therefore needs a second card.
        const int target = before == 0 ? 1 : before - 1;
        auto *card = itemByName(item, u"wheelCard"_s + QString::number(target));
        QVERIFY(card);
        const QPointF centre = card->mapToScene(QPointF(card->width() / 2, card->height() / 2));
        // The click goes to the window that holds the card, at the card's centre in scene
        // coordinates.
        QTest::mouseClick(card->window(), Qt::LeftButton, {}, centre.toPoint());
        f.settle();
        // The index may change only once the wheel has turned, so it is polled.
        QTRY_COMPARE(wheel->property("currentIndex").toInt(), target);
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(helper.warnings().join(u'\n')));
    }

    // The matching location is picked on a page of its own; when that page
    // closes (the place confirmed or left) the preferences sheet is back.
    void preferencesSheetReturnsAfterThePlacePicker()
    {
        ConnectFixture f;
        QmlLoadHelper helper;
        auto *root = qobject_cast<QQuickItem *>(
            helper.loadType(u"Tovana.Matchmaking"_s, u"ConnectHomeScreenV2"_s,
                            {{u"width"_s, 1280}, {u"height"_s, 800}, {u"takesKeyboardFocus"_s, true}}));
        QVERIFY2(root, qPrintable(helper.warnings().join(u'\n')));
        f.settle();
        auto &navigator = AppNavigator::instance();
        // The navigator is one instance shared by the whole process, so what is attached here has
        // to be detached at the end or it would reach into later tests.
        navigator.attach(u"ChatHomeWrapper"_s);
        // The page's state property holds an object here, not the state name that a plain
        // QQuickItem keeps under that word.
        auto *state = root->property("state").value<QObject *>();
        QVERIFY(QMetaObject::invokeMethod(state, "confirmLocalPin", Q_ARG(double, 40.7), Q_ARG(double, -74.0),
                                          Q_ARG(QString, u"New York"_s), Q_ARG(double, 10.0)));
        auto *sheet = root->findChild<QObject *>(u"preferencesSheet"_s);
        QVERIFY(QMetaObject::invokeMethod(sheet, "openSheet"));
        // A popup's opened turns true only when its enter transition has ended, while visible is
        // true from the start. Waiting for opened keeps the click below from landing on a sheet
        // still in motion.
        QTRY_VERIFY(sheet->property("opened").toBool());
        QQuickItem *change = nullptr;
        // A popup's content is shown in the window's overlay rather than inside the page, so the
        // search starts at the sheet's contentItem. The assignment sits inside the macro so that
        // each poll looks the button up again.
        QTRY_VERIFY((change = itemByName(sheet->property("contentItem").value<QQuickItem *>(), u"changePlace"_s)));
        QTest::mouseClick(helper.window(), Qt::LeftButton, {},
                          change->mapToScene({change->width() / 2, change->height() / 2}).toPoint());
        // Needs no polling: mouseClick delivers the events before it returns, so the picker is
        // already on the stack above the first page.
        QCOMPARE(navigator.depth(), 2);
        // The sheet has to be gone while the picker is up; otherwise its return below would prove
        // nothing.
        QTRY_VERIFY(!sheet->property("visible").toBool());
        navigator.pop();
        QTRY_VERIFY(sheet->property("opened").toBool());
        navigator.detach();
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(helper.warnings().join(u'\n')));
    }

    // Opens the language page on its own, with a controller from the fixture, and checks that
    // typing narrows the list.
    void languagePageLoadsAndFilters()
    {
        ConnectFixture f;
        // Declared before the helper so that the controller outlives the page, which gets only a
        // raw pointer to it.
        auto screen = f.makeScreen(false);
        QmlLoadHelper helper;
        auto *root = helper.loadType(
            u"Tovana.Matchmaking"_s, u"LanguagePickerScreen"_s,
            {{u"width"_s, 1280}, {u"height"_s, 800}, {u"controller"_s, QVariant::fromValue<QObject *>(screen.get())}},
            u"connect_language"_s);
        QVERIFY2(root, qPrintable(helper.warnings().join(u'\n')));
        auto *item = qobject_cast<QQuickItem *>(root);
        auto *search = itemByName(item, u"languageSearch"_s);
        QVERIFY(search);
        // Writes the property directly instead of sending keys, so the test needs no keyboard
        // focus. The list count is read after a short wait for the filter.
        search->setProperty("text", u"an"_s);
        QTest::qWait(50);
        // The 7 depends on the language list and on how it is matched, so a language whose entry
        // matches "an" changes this number.
        QCOMPARE(itemByName(item, u"languageList"_s)->property("count").toInt(), 7);
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(helper.warnings().join(u'\n')));
    }
};

// Creates an application with GUI support, which Qt Quick items and windows need. The moc include
// below is required because the Q_OBJECT class is declared in a .cpp.
QTEST_MAIN(TestConnectScreens)
#include "tst_connect_screens.moc"
