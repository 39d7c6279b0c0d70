// The keep-talking offer: its countdown, the choice and its confirmation,
// what the caller hears and when, the analytics of each step, and the views.
#include "extension_modal_controller.h"

#include "manual_clock.h"
#include "qml_load_helper.h"
#include "test_services.h"

#include "foundation/app_services.h"
#include "platform/analytics_sink.h"

#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

using namespace tovana;
using namespace tovana::test;
using namespace Qt::StringLiterals;

namespace {

// The toolkit's own buttons and bars inside a view: the design system's
// components stand in their place.
QStringList toolkitControlsIn(QQuickItem *view)
{
    QStringList found;
    // findChildren searches the whole object tree under the view, so a control nested inside
    // another item is found too. inherits() compares class names up the chain, which also catches
    // subclasses without including their private headers. Each hit is reported as
    // objectName:class, so a failure message tells which item has to be replaced.
    for (auto *item : view->findChildren<QQuickItem *>()) {
        if (item->inherits("QQuickAbstractButton") || item->inherits("QQuickProgressBar"))
            found.append(item->objectName() + u':' + QString::fromLatin1(item->metaObject()->className()));
    }
    return found;
}

// A controller opened on a hand-driven clock. Member order matters: services is built first and
// destroyed last, so it outlives the controller that is given its root, and the spies follow modal
// because they take its address and must be connected before the constructor body calls open().
struct Sheet
{
    TestServices services;
    ExtensionModalController modal;
    QSignalSpy extended{&modal, &ExtensionModalController::extendChosen};
    QSignalSpy timedOut{&modal, &ExtensionModalController::timedOut};

    Sheet()
    {
        // Analytics has to be running before open(), because the tests expect the
        // extension_modal_shown event from that very call.
        services.startAnalytics();
        modal.setServices(&services.root());
        // The 2 comes back as extension_count in the events, and the two flags as
        // has_already_extended and is_private_room.
        modal.open(2, true, true);
    }
    // Widening to qint64 before multiplying keeps the millisecond product out of int range limits.
    void seconds(int s) { services.clock().advance(qint64(s) * 1000); }
    QList<QVariantMap> events(const QString &key) { return services.analytics().propertiesWithKey(key); }
};

} // namespace

class TestExtensionModal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Walks the whole countdown with nobody touching it. The sums are cumulative: 49 s gone leaves
    // 21, 50 leaves 20, 61 leaves 9, 69 leaves 1 and 70 leaves none.
    void doingNothingRunsOutAfterSeventySeconds()
    {
        Sheet sheet;
        QCOMPARE(sheet.modal.timeText(), u"1:10"_s);
        QCOMPARE(sheet.events(u"extension_modal_shown"_s).size(), 1);
        const QVariantMap shown = sheet.events(u"extension_modal_shown"_s).constFirst();
        QCOMPARE(shown.value(u"extension_count"_s).toInt(), 2);
        QCOMPARE(shown.value(u"has_already_extended"_s).toBool(), true);
        QCOMPARE(shown.value(u"is_private_room"_s).toBool(), true);
        QCOMPARE(shown.value(u"timeout_seconds"_s).toInt(), 70);

        sheet.seconds(49);
        QCOMPARE(sheet.modal.timeText(), u"0:21"_s);
        QVERIFY(!sheet.modal.isUrgent());
        // The urgent state begins at exactly 20 seconds left: 0:21 is still calm, and one second
        // later it is on.
        sheet.seconds(1);
        QVERIFY(sheet.modal.isUrgent());
        sheet.seconds(11);
        QCOMPARE(sheet.modal.timeText(), u"0:09"_s);
        // At 69 seconds the sheet must still be open and silent, so that the next second pins the
        // expiry to 70 and not to an earlier tick.
        sheet.seconds(8);
        QVERIFY(sheet.modal.isOpen());
        QCOMPARE(sheet.timedOut.size(), 0);
        sheet.seconds(1);
        QVERIFY(!sheet.modal.isOpen());
        QCOMPARE(sheet.timedOut.size(), 1);
        QCOMPARE(sheet.events(u"extension_timeout"_s).constFirst().value(u"had_selection"_s).toBool(), false);
        // More time after the expiry must not emit timedOut again; the caller acts on one signal
        // per opened sheet.
        sheet.seconds(100);
        QCOMPARE(sheet.timedOut.size(), 1);
    }

    // Choosing an option moves to the confirm view but does not accept it. When time runs out
    // there, the caller hears timedOut and not extendChosen, and the choice survives just as
    // detail in the timeout event.
    void theCountdownGoesOnWhileConfirming()
    {
        Sheet sheet;
        sheet.modal.selectOption(ArcadeExtension::unlimited);
        QCOMPARE(sheet.modal.view(), u"confirm"_s);
        sheet.seconds(70);
        QCOMPARE(sheet.timedOut.size(), 1);
        QCOMPARE(sheet.extended.size(), 0);
        const QVariantMap timeout = sheet.events(u"extension_timeout"_s).constFirst();
        QCOMPARE(timeout.value(u"had_selection"_s).toBool(), true);
        QCOMPARE(timeout.value(u"selected_option"_s).toString(), u"unlimited"_s);
    }

    // Going back resets the option to -1, the value for no selection, while the cover-both flag
    // belongs to the offer as a whole and stays set.
    void backClearsTheOptionAndKeepsCoverBoth()
    {
        Sheet sheet;
        sheet.modal.toggleCoverBoth();
        sheet.modal.selectOption(ArcadeExtension::fifteenMinutes);
        sheet.modal.back();
        QCOMPARE(sheet.modal.view(), u"offer"_s);
        QCOMPARE(sheet.modal.selectedOption(), -1);
        QVERIFY(sheet.modal.coverBoth());
        QCOMPARE(sheet.events(u"extension_cover_both_toggled"_s).constFirst().value(u"cover_both"_s).toBool(), true);
    }

    // The second row leaves coverBoth off, so the two rows together show that the flag reaches the
    // signal as it was set and is not a constant.
    void confirmingReportsTheChoiceAfterTheSuccessView_data()
    {
        QTest::addColumn<int>("option");
        QTest::addColumn<bool>("coverBoth");
        QTest::addColumn<QString>("line");
        QTest::newRow("fifteen, both") << int(ArcadeExtension::fifteenMinutes) << true
                                       << u"Adding 15 more minutes..."_s;
        QTest::newRow("unlimited") << int(ArcadeExtension::unlimited) << false << u"Enjoy unlimited time together!"_s;
    }
    // confirm() shows the success view at once and reports to the analytics, but the caller's
    // extendChosen waits for a delay measured on the clock.
    void confirmingReportsTheChoiceAfterTheSuccessView()
    {
        QFETCH(int, option);
        QFETCH(bool, coverBoth);
        Sheet sheet;
        if (coverBoth)
            sheet.modal.toggleCoverBoth();
        sheet.modal.selectOption(option);
        // Five seconds pass before confirming so that seconds_remaining must be worked out: 70 - 5
        // = 65.
        sheet.seconds(5);
        sheet.modal.confirm();
        QCOMPARE(sheet.modal.view(), u"success"_s);
        QTEST(sheet.modal.successLine(), "line");
        const QVariantMap confirmed = sheet.events(u"extension_confirmed"_s).constFirst();
        QCOMPARE(confirmed.value(u"option"_s).toString(), ArcadeExtensionKind::name(ArcadeExtension(option)));
        QCOMPARE(confirmed.value(u"seconds_remaining"_s).toInt(), 65);
        QCOMPARE(confirmed.value(u"extension_count"_s).toInt(), 2);

        // These two advances fix the delay at 800 ms: nothing is emitted at 799, and one more
        // millisecond emits the signal and closes the sheet.
        sheet.services.clock().advance(799);
        QCOMPARE(sheet.extended.size(), 0);
        sheet.services.clock().advance(1);
        QCOMPARE(sheet.extended.size(), 1);
        // The signal carries the option first and cover-both second; a receiver depends on this
        // order.
        QCOMPARE(sheet.extended.constFirst(), (QVariantList{option, coverBoth}));
        QVERIFY(!sheet.modal.isOpen());
        // The countdown stopped with the confirmation.
        sheet.seconds(100);
        QCOMPARE(sheet.timedOut.size(), 0);
    }

    // With the option still at -1, confirm() must change neither the view nor the analytics.
    void confirmWithoutAnOptionDoesNothing()
    {
        Sheet sheet;
        sheet.modal.confirm();
        QCOMPARE(sheet.modal.view(), u"offer"_s);
        QVERIFY(sheet.events(u"extension_confirmed"_s).isEmpty());
    }

    // Ending early reaches the caller through the same timedOut signal as an expiry, so a receiver
    // can't tell the two apart by signal; the analytics can, with extension_end_call. Three
    // seconds are gone, hence 70 - 3 = 67, and the later 100 seconds check that the countdown was
    // stopped.
    void endAndNextMatchClosesAndReports()
    {
        Sheet sheet;
        sheet.seconds(3);
        sheet.modal.endAndNextMatch();
        QVERIFY(!sheet.modal.isOpen());
        QCOMPARE(sheet.timedOut.size(), 1);
        QCOMPARE(sheet.events(u"extension_end_call"_s).constFirst().value(u"seconds_remaining"_s).toInt(), 67);
        sheet.seconds(100);
        QCOMPARE(sheet.timedOut.size(), 1);
    }

    // dispose() comes 400 ms into the 800 ms success wait. It must cancel the pending
    // extendChosen, and the countdown must not come back to life either.
    void aSheetRemovedDuringTheSuccessWaitReportsNothing()
    {
        Sheet sheet;
        sheet.modal.selectOption(ArcadeExtension::unlimited);
        sheet.modal.confirm();
        sheet.services.clock().advance(400);
        sheet.modal.dispose();
        sheet.seconds(100);
        QCOMPARE(sheet.extended.size(), 0);
        QCOMPARE(sheet.timedOut.size(), 0);
    }

    void labels()
    {
        QCOMPARE(ArcadeExtensionKind::label(ArcadeExtension::thirtyMinutes), u"+30 minutes"_s);
        QCOMPARE(ArcadeExtensionKind::successLine(ArcadeExtension::thirtyMinutes), u"Adding 30 more minutes..."_s);
        QCOMPARE(ArcadeExtensionKind::name(ArcadeExtension::fifteenMinutes), u"fifteenMinutes"_s);
    }

    // Drives the real QML view through the controller it exposes as a property, so the bindings
    // between the two are tested along with the layout.
    void sheetLoadsAndWalksItsViews()
    {
        TestServices services;
        QmlLoadHelper qml;
        auto *sheet = qobject_cast<QQuickItem *>(
            qml.loadType(u"Tovana.InCall"_s, u"ExtensionModal"_s, {}, u"extension_modal"_s));
        QVERIFY2(sheet, qPrintable(qml.warnings().join(u'\n')));
        auto *modal = sheet->property("controller").value<ExtensionModalController *>();
        QVERIFY(modal);
        modal->open(0, false);
        QCOMPARE(itemByName(sheet, u"timeText"_s)->property("text").toString(), u"1:10"_s);
        QVERIFY2(toolkitControlsIn(sheet).isEmpty(), qPrintable(toolkitControlsIn(sheet).join(u", "_s)));
        // Taken while the offer is showing; after selectOption() the sheet's height follows the
        // confirm view and this figure is gone.
        const auto offerHeight = sheet->implicitHeight();
        modal->selectOption(ArcadeExtension::unlimited);
        auto *confirm = itemByName(sheet, u"confirmView"_s);
        // QTRY_VERIFY keeps the event loop running until the view is visible or the wait times
        // out, so the switch needn't be complete when selectOption() returns.
        QTRY_VERIFY(confirm->isVisible());
        // The sheet fits the view it shows, not the tallest of its views.
        QVERIFY(sheet->implicitHeight() < offerHeight);
        QCOMPARE(sheet->implicitHeight(), confirm->implicitHeight() + 2 * 24);
        // Checked last so that binding warnings raised while switching views count as well as
        // those from loading.
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }

    void overlayLoads_data()
    {
        QTest::addColumn<bool>("unlimited");
        QTest::addColumn<QString>("subline");
        QTest::newRow("unlimited") << true << u"Enjoy unlimited time together"_s;
        QTest::newRow("minutes") << false << u"Session resuming..."_s;
    }
    void overlayLoads()
    {
        QFETCH(bool, unlimited);
        TestServices services;
        QmlLoadHelper qml;
        // The message is the same in both rows, so the subline can differ just by isUnlimited.
        auto *overlay = qobject_cast<QQuickItem *>(qml.loadType(
            u"Tovana.InCall"_s, u"ExtensionSuccessOverlay"_s,
            {{u"message"_s, u"Extended!"_s}, {u"isUnlimited"_s, unlimited}, {u"width"_s, 640}, {u"height"_s, 480}},
            u"extension_success_overlay"_s));
        QVERIFY2(overlay, qPrintable(qml.warnings().join(u'\n')));
        QTEST(itemByName(overlay, u"subline"_s)->property("text").toString(), "subline");
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }
};

// The .moc include below is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestExtensionModal)
#include "tst_extension_modal.moc"
