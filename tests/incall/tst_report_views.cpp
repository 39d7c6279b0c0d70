// The report dialog's checks and its round with the opener, and the views
// for reporting: the dialog and the call's options sheet.
#include "report_block_feature.h"
#include "report_user_dialog_controller.h"

#include "qml_load_helper.h"
#include "roster_fixture.h"
#include "test_services.h"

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
    // findChildren walks the QObject ownership tree, so items that are hidden at the moment are
    // looked at too.
    for (auto *item : view->findChildren<QQuickItem *>()) {
        // Matches by class name through the meta-object, which also catches subclasses and needs
        // no private Qt Quick header. Each hit is kept as "objectName:ClassName", so a failing
        // test says which control it found.
        if (item->inherits("QQuickAbstractButton") || item->inherits("QQuickProgressBar"))
            found.append(item->objectName() + u':' + QString::fromLatin1(item->metaObject()->className()));
    }
    return found;
}

} // namespace

class TestReportViews : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives what was entered and what submitting must answer. The picker is marked red
    // only when the reason is what is missing.
    void dialogChecks_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("pickerRed");
        QTest::newRow("no reason") << QString() << u"rude"_s << u"Please select a report type"_s << true;
        // Three spaces count as no description, because the text is trimmed before it is checked.
        QTest::newRow("blank description") << u"spam"_s << u"   "_s << u"Please provide a description"_s << false;
        QTest::newRow("valid") << u"hateSpeech"_s << u"  said awful things \n"_s << QString() << false;
    }
    void dialogChecks()
    {
        QFETCH(QString, reason);
        QFETCH(QString, description);
        ReportUserDialogController dialog;
        QSignalSpy submitted(&dialog, &ReportUserDialogController::submitRequested);
        // An empty reason means that nothing was chosen, so the selection is skipped rather than
        // made with an empty value.
        if (!reason.isEmpty())
            dialog.selectReason(reason);
        dialog.setDescription(description);
        dialog.submit();
        QTEST(dialog.errorText(), "error");
        QTEST(dialog.reasonMissing(), "pickerRed");
        // The signal and the error exclude each other: a rejected form sends nothing, an accepted
        // one sends exactly once.
        QCOMPARE(submitted.size(), dialog.errorText().isEmpty() ? 1 : 0);
        if (!submitted.isEmpty()) {
            // Only the "valid" row gets this far, so its values can be written out: the reason's
            // name has become the enum value, and the surrounding spaces and newline are gone from
            // the text.
            QCOMPARE(submitted.constFirst().at(0).value<ReportType>(), ReportType::hateSpeech);
            QCOMPARE(submitted.constFirst().at(1).toString(), u"said awful things"_s);
            // Sending the signal does not finish the submission; the dialog stays busy until its
            // opener calls finishSubmission.
            QVERIFY(dialog.isSubmitting());
        } else {
            // Choosing a reason or typing takes the message away.
            dialog.selectReason(u"other"_s);
            QCOMPARE(dialog.errorText(), QString());
            QVERIFY(!dialog.reasonMissing());
        }
    }

    void aFailedSubmissionReturnsToEditing()
    {
        ReportUserDialogController dialog;
        QSignalSpy closed(&dialog, &ReportUserDialogController::closed);
        dialog.selectReason(u"spam"_s);
        // 600 characters go in and 500 are kept: the limit cuts the text instead of rejecting it.
        dialog.setDescription(QString(600, u'x'));
        QCOMPARE(dialog.description().size(), 500);
        dialog.submit();
        dialog.cancel(); // not while submitting
        // A message means failure: the dialog stops being busy, shows the text and stays open.
        dialog.finishSubmission(u"Network down"_s);
        QVERIFY(!dialog.isSubmitting());
        QCOMPARE(dialog.errorText(), u"Network down"_s);
        // Covers two steps at once: neither the cancel during submission nor the failure closed
        // the dialog.
        QVERIFY(closed.isEmpty());
        // Works without entering anything again, so the reason and description survived the failed
        // attempt.
        dialog.submit();
        // Without a message the submission counts as successful, and the dialog closes with true.
        dialog.finishSubmission();
        QCOMPARE(closed.size(), 1);
        QCOMPARE(closed.constFirst().at(0).toBool(), true);
    }

    void dialogLoadsAndShowsItsError()
    {
        TestServices services;
        QmlLoadHelper qml;
        auto *view = qobject_cast<QQuickItem *>(
            qml.loadType(u"Tovana.InCall"_s, u"ReportUserDialog"_s, {}, u"report_user_dialog"_s));
        QVERIFY2(view, qPrintable(qml.warnings().join(u'\n')));
        // The view supplies its own controller, so the test drives the dialog through that one
        // instead of creating another.
        auto *dialog = view->property("controller").value<ReportUserDialogController *>();
        QVERIFY(dialog);
        QCOMPARE(itemByName(view, u"reasonPicker"_s)->property("count").toInt(), 12);
        // Submitting the untouched form leads to the missing-reason error, which the view must
        // then show by itself.
        dialog->submit();
        QTRY_VERIFY(itemByName(view, u"errorBox"_s)->isVisible());
        QCOMPARE(itemByName(view, u"errorText"_s)->property("text").toString(), u"Please select a report type"_s);
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }

    void optionsSheetLoadsWithOneRowPairPerTarget_data()
    {
        QTest::addColumn<int>("participants");
        QTest::addColumn<int>("pairs");
        // With an empty roster the sheet falls back on the partner set on the feature, which gives
        // one pair of rows.
        QTest::newRow("one to one") << 0 << 1;
        QTest::newRow("group") << 3 << 3;
    }
    void optionsSheetLoadsWithOneRowPairPerTarget()
    {
        QFETCH(int, participants);
        TestServices services;
        ReportBlockFeature feature(services.root());
        // The empty name is deliberate: the row's label must then read "Report Partner".
        feature.setPartner(u"p"_s, QString());
        QStringList people;
        for (int i = 0; i < participants; ++i)
            people.append(u"u"_s + QString::number(i) + u"=Guest "_s + QString::number(i));
        CallRoster roster;
        fillRoster(roster, people);
        feature.setRoster(&roster);
        QmlLoadHelper qml;
        auto *sheet = qobject_cast<QQuickItem *>(qml.loadType(u"Tovana.InCall"_s, u"ReportBlockSheet"_s,
                                                              {{u"feature"_s, QVariant::fromValue(&feature)}},
                                                              u"report_block_sheet"_s));
        QVERIFY2(sheet, qPrintable(qml.warnings().join(u'\n')));
        // The cast matters because QTEST requires the value to have the same type as the int
        // column, while size returns qsizetype.
        QTEST(int(itemsByName(sheet, u"reportRow"_s).size()), "pairs");
        QTEST(int(itemsByName(sheet, u"blockRow"_s).size()), "pairs");
        if (participants == 0)
            QCOMPARE(itemByName(sheet, u"reportRow"_s)->property("label").toString(), u"Report Partner"_s);
        // Setting the property moves the sheet straight to its list of reasons, without pressing a
        // row first.
        sheet->setProperty("step", u"report"_s);
        QTRY_COMPARE(itemsByName(sheet, u"reasonRow"_s).size(), 5);
        // Checked after the step has changed, so the controls built for the list of reasons are
        // covered as well.
        QVERIFY2(toolkitControlsIn(sheet).isEmpty(), qPrintable(toolkitControlsIn(sheet).join(u", "_s)));
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }
};

QTEST_MAIN(TestReportViews)
#include "tst_report_views.moc"
