#include "manual_clock.h"
#include "qml_load_helper.h"

#include "design/app_toast.h"
#include "design/tv_snack_bar.h"
#include "foundation/toast_hub.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace tovana;
using namespace tovana::test;
using namespace Qt::StringLiterals;

namespace {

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
        clock->advance(shownMs - 1);
        QCOMPARE(toast.toasts()->rowCount(), 1);
        clock->advance(1);
        QCOMPARE(toast.toasts()->rowCount(), 0);
    }

    void aToastAlreadyGoneIsLeftAlone()
    {
        ManualClockGuard clock;
        AppToast toast(nullptr);
        toast.info(u"one"_s);
        toast.clear();
        const int later = toast.warning(u"two"_s);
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
        QTest::newRow("success") << AppToast::ToastType::Success << QRgb(0xFF2B7554) << u"check_circle"_s;
        QTest::newRow("error") << AppToast::ToastType::Error << QRgb(0xFFE73651) << u"error_circle"_s;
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
    }

    void toastsRaisedFromCppReachTheModel()
    {
        ManualClockGuard clock;
        AppToast toast(nullptr);
        ToastHub::instance().showToast(u"Network issue"_s, ToastHub::Type::Error, ToastHub::Position::Top);
        QCOMPARE(toast.toasts()->rowCount(), 1);
        const auto &entry = toast.toasts()->entries().constFirst();
        QCOMPARE(AppToast::ToastType(entry.type), AppToast::ToastType::Error);
        QCOMPARE(AppToast::ToastPosition(entry.position), AppToast::ToastPosition::Top);
    }

    void aNewSnackBarReplacesTheOneShowing()
    {
        ManualClockGuard clock;
        TvSnackBar bar(nullptr);
        QSignalSpy hidden(&bar, &TvSnackBar::hidden);
        bar.error(u"Could not save"_s);
        const int errorSerial = bar.serial();
        clock->advance(1000);
        bar.success(u"Saved"_s);
        // The error was hidden first; the success shows now, for its own three seconds.
        QCOMPARE(hidden.count(), 1);
        QCOMPARE(hidden.first().first().toInt(), errorSerial);
        QCOMPARE(bar.message(), u"Saved"_s);
        QCOMPARE(bar.color().rgba(), 0xFF10B981U);
        clock->advance(2500); // the error's old timer would have fired here
        QVERIFY(bar.showing());
        clock->advance(500);
        QVERIFY(!bar.showing());
        QCOMPARE(hidden.count(), 2);
    }

    void snackBarKinds_data()
    {
        QTest::addColumn<ToastHub::Type>("hubType");
        QTest::addColumn<bool>("asSnackBar");
        QTest::addColumn<QRgb>("colour");
        QTest::newRow("error") << ToastHub::Type::Error << true << QRgb(0xFFEF4444);
        QTest::newRow("success") << ToastHub::Type::Success << true << QRgb(0xFF10B981);
        QTest::newRow("warning") << ToastHub::Type::Warning << true << QRgb(0xFFF59E0B);
        // There is no information snack bar: that news goes out as an info toast.
        QTest::newRow("info") << ToastHub::Type::Info << false << QRgb(0);
    }
    void snackBarKinds()
    {
        QFETCH(ToastHub::Type, hubType);
        QFETCH(bool, asSnackBar);
        QFETCH(QRgb, colour);
        ManualClockGuard clock;
        TvSnackBar bar(nullptr);
        AppToast::instance().clear();
        ToastHub::instance().showSnackBar(u"Heads up"_s, hubType);
        QCOMPARE(bar.showing(), asSnackBar);
        if (asSnackBar)
            QCOMPARE(bar.color().rgba(), colour);
        else
            QCOMPARE(messages(*AppToast::instance().toasts()), QStringList{u"Heads up"_s});
        AppToast::instance().clear();
    }

    void layerDrawsStackedToastsAndCutsLongMessages()
    {
        ManualClockGuard clock;
        AppToast::instance().clear();
        QmlLoadHelper helper;
        auto *layer = qobject_cast<QQuickItem *>(
            helper.loadType(u"Tovana.Design"_s, u"ToastLayer"_s, {{u"width"_s, 400}, {u"height"_s, 400}}));
        QVERIFY(layer);
        AppToast::instance().info(u"first"_s);
        AppToast::instance().error(u"A message long enough to need more than three lines in a toast, so that it "
                                   "has to be cut with an ellipsis at the end of the third line, which is what "
                                   "we want to see here rather than a fourth or fifth line of text"_s);
        QTest::qWait(50);
        QList<QQuickItem *> cards;
        for (auto *item : layer->childItems()) {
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
        QCOMPARE(text->property("lineCount").toInt(), 3);
        QVERIFY(text->property("truncated").toBool());

        clock->advance(AppToast::longestLifetimeMs);
        QTRY_COMPARE(AppToast::instance().toasts()->rowCount(), 0);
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
        QVERIFY2(card->y() + card->height() <= snackBar->y(),
                 qPrintable(
                     u"toast ends at %1, snack bar starts at %2"_s.arg(card->y() + card->height()).arg(snackBar->y())));

        // Once the bar has gone, a new toast takes its usual place again.
        TvSnackBar::instance().hideCurrent();
        AppToast::instance().clear();
        AppToast::instance().info(u"Saved"_s);
        QTest::qWait(50);
        for (auto *item : layer->childItems()) {
            if (item->property("typeColor").isValid())
                card = item;
        }
        QCOMPARE(card->y() + card->height(), 350.0);
        AppToast::instance().clear();
        QVERIFY(helper.warnings().isEmpty());
    }
};

QTEST_MAIN(TestToasts)
#include "tst_toasts.moc"
