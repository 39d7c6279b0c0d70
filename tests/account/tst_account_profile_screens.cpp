#include "account_profile_fixture.h"

#include "qml_load_helper.h"

#include "account/profile_edit_controller.h"
#include "design/activity_monitor.h"

#include <QPointer>
#include <QQmlEngine>

#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

using namespace Qt::StringLiterals;
using namespace tovana::test;
using tovana::ActivityMonitor;

namespace {
// Whether the editor has shown the person's profile, as read from the
// stand-in: until then the page may still change what it shows (on a busy
// machine, long after it loaded).
bool profileShown(QObject *page)
{
    auto *controller = page->findChild<tovana::ProfileEditController *>();
    return controller
           && QTest::qWaitFor([controller] { return !controller->isLoading() && !controller->firstName().isEmpty(); },
                              tovana::test::kWaitLimitMs);
}

// Opens the profile page at 800x600 and waits until it has loaded and its
// counts, which come in after it shows, have landed; null when it did not.
QQuickItem *openLoadedMeScreen(AccountProfileFixture &f, QmlLoadHelper &helper)
{
    auto *root = qobject_cast<QQuickItem *>(
        helper.loadType(u"Tovana.Account"_s, u"MeScreen"_s, {{u"width"_s, 800}, {u"height"_s, 600}}));
    if (!root)
        return nullptr;
    auto *controller = root->property("controller").value<QObject *>();
    if (!QTest::qWaitFor([&] { return !controller->property("loading").toBool(); }, tovana::test::kWaitLimitMs)
        || !f.requestsReach(u"/friends"_s, 1) || !waitForAnswers())
        return nullptr;
    return root;
}
} // namespace

// Every screen of the profile area loads offscreen without a warning.
class TestAccountProfileScreens : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loads_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QVariantMap>("properties");
        QTest::newRow("MeScreen") << u"MeScreen"_s << QVariantMap{};
        QTest::newRow("ProfileEditScreen") << u"ProfileEditScreen"_s << QVariantMap{};
        QTest::newRow("UsernameChangeScreen")
            << u"UsernameChangeScreen"_s << QVariantMap{{u"currentHandle"_s, u"demo"_s}};
    }
    void loads()
    {
        QFETCH(QString, type);
        QFETCH(QVariantMap, properties);
        AccountProfileFixture f;
        QmlLoadHelper helper;
        auto *root = helper.loadType(u"Tovana.Account"_s, type, properties, u"account_"_s + type);
        QVERIFY(root);
        // Let the load and its first requests finish.
        QTest::qWait(500);
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(helper.warnings().join(u'\n')));
    }

    // The ring around the photo is a decoration: it turns while the person
    // uses the window and rests with it, as each turn redraws the window.
    void photoRingRestsWithTheWindow()
    {
        AccountProfileFixture f;
        ActivityMonitor::resetForTesting();
        QmlLoadHelper helper;
        auto *root = helper.loadType(u"Tovana.Account"_s, u"ProfileEditScreen"_s, {});
        QVERIFY(root);
        QVERIFY(profileShown(root));
        auto *turn = root->findChild<QObject *>(u"ringTurn"_s);
        QVERIFY(turn);
        auto &monitor = ActivityMonitor::instance();
        monitor.reportInput();
        QVERIFY(turn->property("running").toBool());
        f.clock->advance(ActivityMonitor::idleAfterMs);
        QVERIFY(!turn->property("running").toBool());
        monitor.reportInput();
        QVERIFY(turn->property("running").toBool());
        monitor.setWindowActive(false);
        QVERIFY(!turn->property("running").toBool());
        ActivityMonitor::resetForTesting();
    }

    // The editor's photo is round: its square's corners show the frame, not
    // the picture.
    void photoIsDrawnRound()
    {
        AccountProfileFixture f;
        QTemporaryDir dir;
        const auto path = dir.filePath(u"red.png"_s);
        QImage picture(400, 300, QImage::Format_RGB32);
        picture.fill(QColor(230, 20, 20));
        QVERIFY(picture.save(path));
        QmlLoadHelper helper;
        auto *root = helper.loadType(u"Tovana.Account"_s, u"ProfileEditScreen"_s, {});
        QVERIFY2(root, qPrintable(helper.warnings().join(u'\n')));
        QVERIFY(profileShown(root));
        auto *photo = qobject_cast<QQuickItem *>(root->findChild<QObject *>(u"photo"_s));
        QVERIFY(photo);
        photo->setProperty("source", QUrl::fromLocalFile(path));
        const auto red = [](QColor c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; };
        // The centre, a point near the top (a 4:3 picture fitted inside
        // would leave the top eighth empty; it must fill it) and the four
        // corners, mapped into the window when it was grabbed: the page may
        // still be settling then. The top point keeps off the circle's
        // smoothed edge.
        QImage shot;
        QList<QColor> seen;
        qreal side = 0;
        const auto look = [&] {
            side = std::min(photo->width(), photo->height());
            const QList<QPointF> points{{side / 2, side / 2}, {side / 2, side * 0.08}, {3, 3},
                                        {side - 4, 3},        {3, side - 4},           {side - 4, side - 4}};
            shot = helper.window()->grabWindow();
            seen.clear();
            for (const auto &point : points)
                seen.append(shot.pixelColor(photo->mapToScene(point).toPoint()));
            return red(seen.at(0)) && red(seen.at(1));
        };
        // Until the page has settled the picture may not fill the circle yet.
        QTRY_VERIFY(look());
        for (int i = 2; i < seen.size(); ++i)
            QVERIFY2(!red(seen.at(i)), qPrintable(u"corner %1 of the square %2"_s.arg(i - 1).arg(side)));
    }

    // Tab walks the profile page; each control it reaches inside the
    // scrolling column is scrolled into view, those below the fold too.
    void tabBringsTheFocusedControlIntoView()
    {
        AccountProfileFixture f;
        QmlLoadHelper helper;
        auto *root = openLoadedMeScreen(f, helper);
        QVERIFY2(root, qPrintable(helper.warnings().join(u'\n')));
        auto *window = helper.window();
        window->resize(800, 600);
        auto *column = itemByName(root, u"contentColumn"_s);
        QVERIFY(column);
        auto *scroller = column->parentItem()->parentItem();
        QTRY_VERIFY(scroller->property("contentHeight").toReal() > scroller->height() + 200);
        const auto shown = scroller->mapRectToScene(QRectF(0, 0, scroller->width(), scroller->height()));
        window->requestActivate();
        itemByName(root, u"backButton"_s)->forceActiveFocus(Qt::TabFocusReason);
        QSet<QQuickItem *> reached;
        int belowTheFold = 0;
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(window, Qt::Key_Tab);
            auto *item = window->activeFocusItem();
            if (!item || reached.contains(item))
                break;
            reached.insert(item);
            if (!column->isAncestorOf(item))
                continue;
            belowTheFold += item->mapToItem(column, QPointF(0, item->height())).y() + column->y() > scroller->height();
            const auto box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            QVERIFY2(shown.contains(box), qPrintable(u"Tab %1 reached %2 at %3..%4, the page shows %5..%6"_s.arg(i)
                                                         .arg(item->objectName())
                                                         .arg(box.top())
                                                         .arg(box.bottom())
                                                         .arg(shown.top())
                                                         .arg(shown.bottom())));
        }
        QVERIFY2(belowTheFold >= 3, qPrintable(QString::number(belowTheFold)));
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(helper.warnings().join(u'\n')));
    }

    // A count that comes in (or changes on coming back to the page) keeps
    // the pill that shows it, and the keyboard focus on it.
    void aCountChangeKeepsTheFocusedPill()
    {
        AccountProfileFixture f;
        QmlLoadHelper helper;
        auto *root = openLoadedMeScreen(f, helper);
        QVERIFY2(root, qPrintable(helper.warnings().join(u'\n')));
        auto *window = helper.window();
        auto *controller = root->property("controller").value<QObject *>();
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        auto *pill = itemByName(root, u"friendsPill"_s);
        QVERIFY(pill);
        QQuickItem *control = nullptr;
        for (auto *child : pill->childItems())
            if (child->activeFocusOnTab())
                control = child;
        QVERIFY(control);
        control->forceActiveFocus(Qt::TabFocusReason);
        QCOMPARE(window->activeFocusItem(), control);
        const QPointer<QQuickItem> kept(pill);
        const int intros = controller->property("intros").toInt() + 3;
        tovana::Preferences::instance().setInt(u"successful_connects_"_s + f.userId, intros);
        QVERIFY(QMetaObject::invokeMethod(controller, "reload"));
        QTRY_COMPARE(controller->property("intros").toInt(), intros);
        QVERIFY2(kept, "the pill was built anew");
        QVERIFY(window->activeFocusItem() == control);
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(helper.warnings().join(u'\n')));
    }

    // The hero card shows the whole photo inside it (a round picture is not
    // cut by its edges), and the photo and the shade over it keep to the
    // card's rounded corners: the page shows there, not the picture.
    void heroPhotoKeepsInsideTheCard()
    {
        AccountProfileFixture f;
        QTemporaryDir dir;
        const auto path = dir.filePath(u"framed.png"_s);
        // A red square in a blue frame a tenth of its side wide.
        QImage picture(400, 400, QImage::Format_RGB32);
        picture.fill(QColor(20, 20, 230));
        for (int y = 40; y < 360; ++y)
            for (int x = 40; x < 360; ++x)
                picture.setPixelColor(x, y, QColor(230, 20, 20));
        QVERIFY(picture.save(path));
        QmlLoadHelper helper;
        auto *root = qobject_cast<QQuickItem *>(
            helper.loadType(u"Tovana.Account"_s, u"MeScreen"_s, {{u"width"_s, 800}, {u"height"_s, 600}}));
        QVERIFY2(root, qPrintable(helper.warnings().join(u'\n')));
        helper.window()->resize(800, 600);
        auto *hero = itemByName(root, u"heroCard"_s);
        auto *photo = itemByName(root, u"heroPhoto"_s);
        QVERIFY(hero && photo);
        photo->setProperty("source", QUrl::fromLocalFile(path));
        QTRY_VERIFY(photo->property("ready").toBool());
        const auto red = [](QColor c) { return c.red() > 150 && c.green() < 60 && c.blue() < 60; };
        QImage shot;
        const auto at = [&](qreal x, qreal y) { return shot.pixelColor(hero->mapToScene(QPointF(x, y)).toPoint()); };
        const qreal w = hero->width();
        const qreal h = hero->height();
        QTRY_VERIFY((shot = helper.window()->grabWindow(), red(at(w / 2, h * 0.3))));
        // In each corner outside the rounding, the page as it is just beside
        // the card, not the photo or its shade.
        const QList<QPointF> corners{{1, 1}, {w - 2, 1}, {1, h - 2}, {w - 2, h - 2}};
        for (const auto &corner : corners) {
            const auto seen = at(corner.x(), corner.y());
            const auto page = at(corner.x() < w / 2 ? -4 : w + 3, corner.y());
            QVERIFY2(std::abs(seen.red() - page.red()) + std::abs(seen.green() - page.green())
                             + std::abs(seen.blue() - page.blue())
                         < 24,
                     qPrintable(u"corner %1,%2 shows %3, the page %4"_s.arg(corner.x())
                                    .arg(corner.y())
                                    .arg(seen.name(), page.name())));
        }
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(helper.warnings().join(u'\n')));
    }

    // The sign-out question is waved away by a click beside it, as by
    // Escape: the person stays signed in on the page.
    void signOutQuestionClosesOnTheBarrier_data()
    {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("barrier") << false;
        QTest::newRow("Escape") << true;
    }
    void signOutQuestionClosesOnTheBarrier()
    {
        QFETCH(bool, byEscape);
        AccountProfileFixture f;
        QmlLoadHelper helper;
        auto *root = openLoadedMeScreen(f, helper);
        QVERIFY2(root, qPrintable(helper.warnings().join(u'\n')));
        auto *dialog = root->findChild<QObject *>(u"signOutDialog"_s);
        QVERIFY(dialog);
        QMetaObject::invokeMethod(dialog, "show");
        QTRY_VERIFY(dialog->property("opened").toBool());
        if (byEscape)
            QTest::keyClick(helper.window(), Qt::Key_Escape);
        else
            QTest::mouseClick(helper.window(), Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QTest::qWait(100);
        QVERIFY(tovana::Preferences::instance().getString(u"user_id"_s).has_value());
        QVERIFY(tovana::AppNavigator::instance().topPage() != u"UnifiedAuthScreen"_s);
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(helper.warnings().join(u'\n')));
    }

    // The options sheet grows with its options and stays inside the window,
    // and it takes the keys while open, so Escape closes it and nothing else.
    void bioOptionsSheetShowsEveryOption()
    {
        AccountProfileFixture f;
        QmlLoadHelper helper;
        auto *root = qobject_cast<QQuickItem *>(
            helper.loadType(u"Tovana.Account"_s, u"BioSheets"_s, {{u"width"_s, 1280}, {u"height"_s, 800}}));
        QVERIFY(root);
        const QStringList options{
            u"Demo loves deep conversations and quiet mornings with a good book and a long walk."_s,
            u"Curious about people, slow coffee and the stories behind small towns."_s,
            u"Weekend hiker, weekday listener; always up for a thoughtful talk."_s};
        QMetaObject::invokeMethod(root, "showOptions", Q_ARG(QVariant, options), Q_ARG(QVariant, QString()));
        auto *sheet = root->findChild<QObject *>(u"bioOptionsSheet"_s);
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->property("opened").toBool());
        const double windowHeight = helper.window()->height();
        // Popups live in the window's overlay layer: search the item tree.
        const std::function<QQuickItem *(QQuickItem *, const QString &)> itemNamed = [&](QQuickItem *from,
                                                                                         const QString &name) {
            for (auto *child : from->childItems()) {
                if (child->objectName() == name)
                    return child;
                if (auto *found = itemNamed(child, name))
                    return found;
            }
            return static_cast<QQuickItem *>(nullptr);
        };
        for (int i = 0; i < options.size(); ++i) {
            QQuickItem *card = nullptr;
            QTRY_VERIFY((card = itemNamed(helper.window()->contentItem(), u"bioOption"_s + QString::number(i))));
            const auto bottom = [card] { return card->mapToScene({0, card->height()}).y(); };
            // Shown whole: not squeezed by a sheet that kept its first height.
            QTRY_VERIFY(card->implicitHeight() > 0 && card->height() >= card->implicitHeight() - 0.5);
            QTRY_VERIFY2(bottom() <= windowHeight,
                         qPrintable(u"option %1 ends at %2 of %3"_s.arg(i).arg(bottom()).arg(windowHeight)));
        }
        QVERIFY(sheet->property("activeFocus").toBool());
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(helper.warnings().join(u'\n')));
    }

    // The username field is there to type in: it has room, holds the keys
    // when the screen opens, and what is typed reaches it.
    void usernameFieldTakesTyping()
    {
        AccountProfileFixture f;
        QmlLoadHelper helper;
        auto *root = qobject_cast<QQuickItem *>(
            helper.loadType(u"Tovana.Account"_s, u"UsernameChangeScreen"_s,
                            {{u"currentHandle"_s, u"demo"_s}, {u"width"_s, 1280}, {u"height"_s, 800}}));
        QVERIFY(root);
        auto *field = root->findChild<QQuickItem *>(u"usernameField"_s);
        QVERIFY(field);
        QTRY_VERIFY(field->height() >= 20);
        QTRY_VERIFY(field->hasActiveFocus());
        QTest::keyClick(helper.window(), Qt::Key_A, Qt::ControlModifier);
        for (const char c : QByteArrayLiteral("demo_new"))
            QTest::keyClick(helper.window(), c);
        QCOMPARE(field->property("text").toString(), u"demo_new"_s);
    }

    // The backend's refusal can be long: it wraps inside the form's column.
    void longRefusalStaysInTheColumn()
    {
        AccountProfileFixture f;
        const auto reason = u"This username cannot be used because it is reserved for the team; please pick another"_s;
        f.backend.http().script("GET", u"/handle/check"_s,
                                f.rawJson(200, R"({"available":false,"reason":")" + reason.toUtf8() + R"("})"));
        QmlLoadHelper helper;
        auto *root = qobject_cast<QQuickItem *>(
            helper.loadType(u"Tovana.Account"_s, u"UsernameChangeScreen"_s,
                            {{u"currentHandle"_s, u"demo"_s}, {u"width"_s, 400}, {u"height"_s, 700}}));
        QVERIFY(root);
        auto *field = root->findChild<QQuickItem *>(u"usernameField"_s);
        QVERIFY(field);
        QTRY_VERIFY(field->hasActiveFocus());
        for (const char c : QByteArrayLiteral("reserved"))
            QTest::keyClick(helper.window(), c);
        f.clock->advance(500);
        auto *text = root->findChild<QQuickItem *>(u"availabilityText"_s);
        QVERIFY(text);
        QTRY_COMPARE(text->property("text").toString(), reason);
        auto *confirm = root->findChild<QQuickItem *>(u"confirmButton"_s);
        QVERIFY(confirm);
        // Once the new text is laid out (a polish after the change).
        const auto textRight = [&] { return text->mapToItem(root, QPointF(text->width(), 0)).x(); };
        const auto columnRight = [&] { return confirm->mapToItem(root, QPointF(confirm->width(), 0)).x(); };
        QTRY_VERIFY2(textRight() <= columnRight() + 0.5, qPrintable(u"%1 > %2"_s.arg(textRight()).arg(columnRight())));
        QTRY_VERIFY(text->property("lineCount").toInt() > 1);
    }
};

QTEST_MAIN(TestAccountProfileScreens)
#include "tst_account_profile_screens.moc"
