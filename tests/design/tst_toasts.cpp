/*
 * Checks how notices are timed, replaced, coloured and drawn. Toasts stack in a model and each
 * leaves on its own time; the snack bar shows one message at a time, and a new one hides the last.
 * The first tests use objects of their own on a manual clock, while the drawing tests load the QML
 * layer and raise notices through the shared instances it shows. Because those instances outlive a
 * test, the tests that use them clear the toasts before they start and hide or clear what they
 * raised before they end.
 */
#include "manual_clock.h"
#include "qml_load_helper.h"

#include "design/app_toast.h"
#include "design/contrast.h"
#include "design/tovana_theme.h"
#include "design/tv_snack_bar.h"
#include "foundation/toast_hub.h"

#include <QFile>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tovana;
using namespace tovana::test;
using namespace Qt::StringLiterals;

namespace {

// The texts come out in model order, oldest first, so a comparison checks both what is shown and
// how it is stacked.
QStringList messages(const ToastModel &model)
{
    QStringList list;
    for (const auto &e : model.entries())
        list << e.message;
    return list;
}

} // namespace

class TestToasts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void eachToastLeavesThreeSecondsAfterItsOwnShow()
    {
        ManualClockGuard clock;
        AppToast toast(nullptr);
        toast.show(u"first"_s, AppToast::ToastType::Success);
        clock->advance(1000);
        toast.error(u"second"_s);
        // No queue and no replacement: both are on screen, the newer last (on top).
        QCOMPARE(messages(*toast.toasts()), (QStringList{u"first"_s, u"second"_s}));

        // This reaches 2999 ms, one short of the first toast's end; the next millisecond removes
        // that toast alone, as the second was raised 1000 ms later and stays until 4000.
        clock->advance(1999);
        QCOMPARE(toast.toasts()->rowCount(), 2);
        clock->advance(1); // 3 s after the first
        QCOMPARE(messages(*toast.toasts()), QStringList{u"second"_s});
        clock->advance(999);
        QCOMPARE(toast.toasts()->rowCount(), 1);
        clock->advance(1); // 4 s: 3 s after the second
        QCOMPARE(toast.toasts()->rowCount(), 0);
    }

    // A message too long to read in 3 s stays until it can be read, and
    // never past 10 s.
    void aLongToastStaysLongEnoughToRead_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("shownMs");
        QTest::newRow("a few words") << 40 << 3000;
        QTest::newRow("a sentence") << 90 << 6000;
        QTest::newRow("a paragraph") << 400 << 10'000;
    }
    void aLongToastStaysLongEnoughToRead()
    {
        QFETCH(int, length);
        QFETCH(int, shownMs);
        ManualClockGuard clock;
        AppToast toast(nullptr);
        toast.error(QString(length, u'a'));
        // One millisecond before its end the toast must still be there, so the exact moment is
        // checked from both sides.
        clock->advance(shownMs - 1);
        QCOMPARE(toast.toasts()->rowCount(), 1);
        clock->advance(1);
        QCOMPARE(toast.toasts()->rowCount(), 0);
    }

    // Clearing takes a toast away before its time is up. When that time comes, it must not remove
    // another toast or signal a second removal.
    void aToastAlreadyGoneIsLeftAlone()
    {
        ManualClockGuard clock;
        AppToast toast(nullptr);
        toast.info(u"one"_s);
        toast.clear();
        const int later = toast.warning(u"two"_s);
        // The spy is attached after the clear, so the removal of "one" is not counted. Both toasts
        // were raised at the same moment and fall due together at 3000 ms, so a leftover removal
        // would show up as a count of 2.
        QSignalSpy removed(toast.toasts(), &QAbstractItemModel::rowsRemoved);
        clock->advance(3000);
        QCOMPARE(removed.count(), 1); // only "two", raised after the clear
        QVERIFY(!toast.toasts()->contains(later));
    }

    void typesCarryTheirColourAndGlyph_data()
    {
        QTest::addColumn<AppToast::ToastType>("type");
        QTest::addColumn<QRgb>("colour");
        QTest::addColumn<QString>("glyph");
        QTest::newRow("success") << AppToast::ToastType::Success << QRgb(0xFF4CC38A) << u"check_circle"_s;
        QTest::newRow("error") << AppToast::ToastType::Error << QRgb(0xFFFF7A8A) << u"error_circle"_s;
        QTest::newRow("warning") << AppToast::ToastType::Warning << QRgb(0xFFF8A34D) << u"warning"_s;
        QTest::newRow("info") << AppToast::ToastType::Info << QRgb(0xFF2BC5FF) << u"info_circle"_s;
    }
    void typesCarryTheirColourAndGlyph()
    {
        QFETCH(AppToast::ToastType, type);
        QFETCH(QRgb, colour);
        QFETCH(QString, glyph);
        QCOMPARE(AppToast::colorOf(type).rgba(), colour);
        QCOMPARE(AppToast::iconOf(type), glyph);
        // The kind's icon stands out on the dark card, over a day page and a night one.
        const QColor surface = QColor::fromRgba(palette::toastSurface);
        // White and black are the two extremes the card can lie over. At alpha 242 a little of the
        // page shows through, so the icon is measured against the blended card.
        for (const QColor page : {QColor(Qt::white), QColor(Qt::black)}) {
            const auto card = contrast::over(QColor(surface.red(), surface.green(), surface.blue(), 242), page);
            QVERIFY2(contrast::ratio(AppToast::colorOf(type), card) >= 3.0, qPrintable(card.name()));
        }
    }

    void toastsRaisedFromCppReachTheModel()
    {
        ManualClockGuard clock;
        AppToast toast(nullptr);
        // The call goes through the hub and never names AppToast, which is how code that does not
        // know the design module raises a toast.
        ToastHub::instance().showToast(u"Network issue"_s, ToastHub::Type::Error, ToastHub::Position::Top);
        QCOMPARE(toast.toasts()->rowCount(), 1);
        const auto &entry = toast.toasts()->entries().constFirst();
        // The entry holds the kind and the place in its own form, so they are cast back to the
        // enums before they are compared.
        QCOMPARE(AppToast::ToastType(entry.type), AppToast::ToastType::Error);
        QCOMPARE(AppToast::ToastPosition(entry.position), AppToast::ToastPosition::Top);
    }

    void aNewSnackBarReplacesTheOneShowing()
    {
        ManualClockGuard clock;
        TvSnackBar bar(nullptr);
        QSignalSpy hidden(&bar, &TvSnackBar::hidden);
        bar.error(u"Could not save"_s);
        // The serial tells one showing of the bar from the next; it is kept because the hidden
        // signal carries the serial of the message that went.
        const int errorSerial = bar.serial();
        clock->advance(1000);
        bar.success(u"Saved"_s);
        // The error was hidden first; the success shows now, for its own three seconds.
        QCOMPARE(hidden.count(), 1);
        QCOMPARE(hidden.first().first().toInt(), errorSerial);
        QCOMPARE(bar.message(), u"Saved"_s);
        QCOMPARE(bar.color(), AppToast::colorOf(AppToast::ToastType::Success));
        // The clock stands at 3500 ms, past the error's end at 3000 but before the success's at
        // 4000. A timer left over from the error would have hidden the wrong message.
        clock->advance(2500); // the error's old timer would have fired here
        QVERIFY(bar.showing());
        clock->advance(500);
        QVERIFY(!bar.showing());
        QCOMPARE(hidden.count(), 2);
    }

    // Every kind of snack bar, news in progress too, goes out in the one bar,
    // coloured as a toast of its kind: "Submitting…" gives way to its outcome.
    void snackBarKinds_data()
    {
        QTest::addColumn<ToastHub::Type>("hubType");
        QTest::addColumn<AppToast::ToastType>("toastType");
        QTest::newRow("error") << ToastHub::Type::Error << AppToast::ToastType::Error;
        QTest::newRow("success") << ToastHub::Type::Success << AppToast::ToastType::Success;
        QTest::newRow("warning") << ToastHub::Type::Warning << AppToast::ToastType::Warning;
        QTest::newRow("info") << ToastHub::Type::Info << AppToast::ToastType::Info;
    }
    void snackBarKinds()
    {
        QFETCH(ToastHub::Type, hubType);
        QFETCH(AppToast::ToastType, toastType);
        ManualClockGuard clock;
        TvSnackBar bar(nullptr);
        // The shared toasts are emptied first, so that the row counts of 0 below show that the
        // snack bar message did not also go out as a toast.
        AppToast::instance().clear();
        ToastHub::instance().showSnackBar(u"Heads up"_s, hubType);
        QVERIFY(bar.showing());
        QCOMPARE(bar.color(), AppToast::colorOf(toastType));
        QCOMPARE(bar.icon(), AppToast::iconOf(toastType));
        QCOMPARE(AppToast::instance().toasts()->rowCount(), 0);
        // The second message replaces the first while that is still showing, also in the row where
        // both are of the success kind.
        ToastHub::instance().showSnackBar(u"Report submitted. Thank you."_s, ToastHub::Type::Success);
        QCOMPARE(bar.message(), u"Report submitted. Thank you."_s);
        QCOMPARE(AppToast::instance().toasts()->rowCount(), 0);
        AppToast::instance().clear();
    }

    void layerDrawsStackedToastsAndCutsLongMessages()
    {
        ManualClockGuard clock;
        // The layer draws the shared toasts, so any left over from an earlier test would add cards
        // of their own.
        AppToast::instance().clear();
        QmlLoadHelper helper;
        auto *layer = qobject_cast<QQuickItem *>(
            helper.loadType(u"Tovana.Design"_s, u"ToastLayer"_s, {{u"width"_s, 400}, {u"height"_s, 400}}));
        QVERIFY(layer);
        AppToast::instance().info(u"first"_s);
        AppToast::instance().error(u"A message long enough to need more than three lines in a toast, so that it "
                                   "has to be cut with an ellipsis at the end of the third line, which is what "
                                   "we want to see here rather than a fourth or fifth line of text"_s);
        // The wait gives the scene real time to create and lay out the cards. Toast lifetimes run
        // on the manual clock, so none of them is used up here.
        QTest::qWait(50);
        QList<QQuickItem *> cards;
        for (auto *item : layer->childItems()) {
            // The layer has other children besides the cards, so a card is known by its having
            // both a message and a type colour.
            if (item->property("message").isValid() && item->property("typeColor").isValid())
                cards << item;
        }
        QCOMPARE(cards.size(), 2);
        QVERIFY(cards[1]->z() > cards[0]->z()); // the newer on top
        // Both at the same place: 50 above the bottom edge.
        QCOMPARE(cards[0]->y() + cards[0]->height(), 350.0);
        QCOMPARE(cards[1]->y() + cards[1]->height(), 350.0);
        auto *text = cards[1]->findChild<QQuickItem *>(u"toastMessage"_s);
        QVERIFY(text);
        // The line count and the truncated flag are checked together: three lines alone could also
        // be a text that just fits.
        QCOMPARE(text->property("lineCount").toInt(), 3);
        QVERIFY(text->property("truncated").toBool());

        // No toast may stay longer than this, so one step is enough for both, although the long
        // message stays longer than the short one.
        clock->advance(AppToast::longestLifetimeMs);
        QTRY_COMPARE(AppToast::instance().toasts()->rowCount(), 0);
        // A broken binding only prints a warning and would otherwise go unnoticed, so a layer that
        // loads but warns fails as well.
        QVERIFY(helper.warnings().isEmpty());
    }

    // A failure often raises both: the screen's snack bar and a toast from
    // the client below it. The toast then stands above the bar, not over it.
    void aToastStandsClearOfTheSnackBarShowing()
    {
        ManualClockGuard clock;
        AppToast::instance().clear();
        QmlLoadHelper helper;
        auto *layer = qobject_cast<QQuickItem *>(
            helper.loadType(u"Tovana.Design"_s, u"ToastLayer"_s, {{u"width"_s, 400}, {u"height"_s, 400}}));
        QVERIFY(layer);
        auto *snackBar = layer->findChild<QQuickItem *>(u"snackBar"_s);
        QVERIFY(snackBar);
        TvSnackBar::instance().error(u"Failed to create group. Please try again."_s);
        AppToast::instance().info(u"Error creating room"_s);
        QTest::qWait(50);
        QQuickItem *card = nullptr;
        for (auto *item : layer->childItems()) {
            if (item->property("typeColor").isValid())
                card = item;
        }
        QVERIFY(card);
        // Positions grow downwards, so the toast is clear when its lower edge is at or above the
        // bar's top; touching is allowed.
        QVERIFY2(card->y() + card->height() <= snackBar->y(),
                 qPrintable(
                     u"toast ends at %1, snack bar starts at %2"_s.arg(card->y() + card->height()).arg(snackBar->y())));

        // Once the bar has gone, a new toast takes its usual place again.
        TvSnackBar::instance().hideCurrent();
        AppToast::instance().clear();
        AppToast::instance().info(u"Saved"_s);
        QTest::qWait(50);
        // The first toast has been cleared and its item may be gone, so the card is looked up
        // afresh instead of reading the old pointer.
        for (auto *item : layer->childItems()) {
            if (item->property("typeColor").isValid())
                card = item;
        }
        QCOMPARE(card->y() + card->height(), 350.0);
        AppToast::instance().clear();
        QVERIFY(helper.warnings().isEmpty());
    }

    // A snack bar and a toast of one kind are drawn alike: the same card,
    // badge and message.
    void aSnackBarLooksAsAToastOfItsKind()
    {
        ManualClockGuard clock;
        AppToast::instance().clear();
        QmlLoadHelper helper;
        auto *layer = qobject_cast<QQuickItem *>(
            helper.loadType(u"Tovana.Design"_s, u"ToastLayer"_s, {{u"width"_s, 600}, {u"height"_s, 500}}));
        QVERIFY(layer);
        TvSnackBar::instance().error(u"Couldn't send"_s);
        AppToast::instance().error(u"Couldn't save"_s);
        QTest::qWait(50);
        auto *snackBar = layer->findChild<QQuickItem *>(u"snackBar"_s);
        QQuickItem *toast = nullptr;
        for (auto *item : layer->childItems()) {
            if (item->property("typeColor").isValid())
                toast = item;
        }
        QVERIFY(snackBar && toast);
        auto *barText = snackBar->findChild<QQuickItem *>(u"snackBarMessage"_s);
        auto *toastText = toast->findChild<QQuickItem *>(u"toastMessage"_s);
        QVERIFY(barText && toastText);
        // The card is found two levels above the message text. Both notices must keep that
        // nesting, or the comparisons below would look at the wrong item.
        const auto cardOf = [](QQuickItem *text) { return text->parentItem()->parentItem(); };
        const auto iconOf = [](QQuickItem *card) { return card->findChild<QQuickItem *>(u"noticeIcon"_s); };
        for (const char *property : {"color", "radius", "implicitHeight"})
            QCOMPARE(cardOf(barText)->property(property), cardOf(toastText)->property(property));
        // The border is a grouped property, an object of its own, so its colour is read through
        // that object and not from the card.
        QCOMPARE(cardOf(barText)->property("border").value<QObject *>()->property("color"),
                 cardOf(toastText)->property("border").value<QObject *>()->property("color"));
        for (const char *property : {"color", "font"})
            QCOMPARE(barText->property(property), toastText->property(property));
        QCOMPARE(iconOf(cardOf(barText))->property("name"), iconOf(cardOf(toastText))->property("name"));
        QCOMPARE(iconOf(cardOf(barText))->property("color"), iconOf(cardOf(toastText))->property("color"));
        // Centred, and no wider than a notice is.
        QVERIFY(snackBar->width() <= TovanaTheme::noticeMaxWidth());
        // The layer is 600 wide, so a centred bar has its middle at 300.
        QCOMPARE(snackBar->x() + snackBar->width() / 2, 300.0);
        TvSnackBar::instance().hideCurrent();
        AppToast::instance().clear();
        QVERIFY(helper.warnings().isEmpty());
    }

    // A notice keeps clear of a popup open beside it (its item is the
    // layer's sibling in the window's overlay): above the popup where there
    // is room, else at the window's top, over the popup's title and never
    // over its buttons at the bottom.
    void noticesKeepClearOfAnOpenPopup_data()
    {
        QTest::addColumn<int>("popupY");
        QTest::addColumn<int>("popupHeight");
        QTest::addColumn<bool>("overTheTitle");
        QTest::newRow("room above") << 250 << 140 << false;
        QTest::newRow("no room above") << 40 << 350 << true;
        QTest::newRow("clear of the notices") << 40 << 200 << false;
    }
    void noticesKeepClearOfAnOpenPopup()
    {
        QFETCH(int, popupY);
        QFETCH(int, popupHeight);
        QFETCH(bool, overTheTitle);
        ManualClockGuard clock;
        AppToast::instance().clear();
        QTemporaryDir dir;
        QFile file(dir.filePath(u"Overlay.qml"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A plain rectangle takes the popup's place, declared beside the layer and not inside it,
        // because the layer has to look among its siblings to find it.
        file.write(QStringLiteral("import QtQuick\nimport Tovana.Design\nItem { width: 400; height: 400\n"
                                  "  Rectangle { objectName: \"popup\"; x: 50; y: %1; width: 300; height: %2 }\n"
                                  "  ToastLayer { objectName: \"layer\"; anchors.fill: parent } }\n")
                       .arg(popupY)
                       .arg(popupHeight)
                       .toUtf8());
        // Closing writes out what is still buffered; the engine opens the file by its path and
        // must find it complete.
        file.close();
        QmlLoadHelper helper;
        auto *root = qobject_cast<QQuickItem *>(helper.load(QUrl::fromLocalFile(file.fileName())));
        QVERIFY(root);
        auto *popup = root->findChild<QQuickItem *>(u"popup"_s);
        auto *snackBar = root->findChild<QQuickItem *>(u"snackBar"_s);
        TvSnackBar::instance().success(u"Saved"_s);
        AppToast::instance().info(u"Synced"_s);
        QTest::qWait(50);
        QQuickItem *card = nullptr;
        for (auto *item : root->findChild<QQuickItem *>(u"layer"_s)->childItems()) {
            if (item->property("typeColor").isValid())
                card = item;
        }
        QVERIFY(card);
        for (auto *notice : {snackBar, card}) {
            // The layer fills the root from its corner, so the positions of the notices and of the
            // popup can be compared without mapping them.
            const QRectF area(notice->x(), notice->y(), notice->width(), notice->height());
            QRectF popupArea(popup->x(), popup->y(), popup->width(), popup->height());
            // Over the title is allowed, so only the lower half counts as taken: a popup from 40
            // to 390 has its middle at 215, and the area to avoid becomes 215 to 390.
            if (overTheTitle)
                popupArea.setTop(popupArea.center().y());
            QVERIFY2(!area.intersects(popupArea), qPrintable(u"notice at %1..%2, popup at %3..%4"_s.arg(area.top())
                                                                 .arg(area.bottom())
                                                                 .arg(popupArea.top())
                                                                 .arg(popupArea.bottom())));
            // Moving up out of the popup's way must not push a notice off the window's top edge.
            QVERIFY(area.top() >= 0);
        }
        TvSnackBar::instance().hideCurrent();
        AppToast::instance().clear();
        QVERIFY(helper.warnings().isEmpty());
    }
};

// Loading and laying out Qt Quick items needs a GUI application, so the full main is used here.
QTEST_MAIN(TestToasts)
#include "tst_toasts.moc"
