#include "intake_wizard_fixture.h"

#include "intake/intake_profile_picture_page_state.h"
#include "intake/intake_question_page_state.h"
#include "intake/intake_select_page_state.h"
#include "platform/audio_recorder.h"
#include "platform/fake_audio_recorder.h"
#include "platform/image_picker.h"
#include "qml_load_helper.h"

#include "design/contrast.h"

#include <QDateTime>
#include <QImage>
#include <QQuickItem>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

class TestIntakePages : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;
    QString _photo;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        _photo = _dir.filePath(u"face.png"_s);
        QImage image(1200, 900, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QVERIFY(image.save(_photo));
    }

    // Every page of the questionnaire, reached the way a person moves
    // through it, loads offscreen without a warning.
    void everyPageLoads_data()
    {
        QTest::addColumn<int>("phase");
        QTest::addColumn<QString>("page");
        QTest::newRow("date of birth") << 1 << u"dob"_s;
        QTest::newRow("gender") << 1 << u"radio"_s;
        QTest::newRow("photo step") << 1 << u"photo"_s;
        QTest::newRow("cultural background") << 2 << u"select"_s;
        QTest::newRow("preference") << 2 << u"radio"_s;
    }
    void everyPageLoads()
    {
        QFETCH(int, phase);
        QFETCH(QString, page);
        IntakeWizardFixture f;
        f.intake().answers.remove(f.userId());
        QmlLoadHelper helper;
        auto *root = qobject_cast<QQuickItem *>(
            helper.loadType(u"Tovana.Intake"_s, u"IntakeWizard"_s,
                            {{u"origin"_s, phase == 1 ? u"connectGate"_s : u"genderPreferenceGate"_s},
                             {u"phase"_s, phase},
                             {u"width"_s, 800},
                             {u"height"_s, 600}}));
        QVERIFY2(root, qPrintable(helper.warnings().join(u'\n')));
        auto *wizard = root->property("controller").value<IntakeWizardState *>();
        QVERIFY(wizard);
        QVERIFY(f.until([&] { return wizard->isReady(); }));
        if (phase == 1 && page != u"dob"_s) {
            wizard->answerFor(u"dob"_s)->setText(u"1990-05-17"_s);
            wizard->next();
        }
        if (page == u"photo"_s)
            wizard->next();
        if (phase == 2 && page == u"radio"_s) {
            wizard->answerFor(u"ethnicity"_s)->setText(u"Korean"_s);
            wizard->next();
        }
        QCOMPARE(wizard->pageKind(), page);
        f.settle();
        const QHash<QString, QString> names{{u"dob"_s, u"intakeDobPage"_s},
                                            {u"radio"_s, u"intakeRadioPage"_s},
                                            {u"select"_s, u"intakeSelectPage"_s},
                                            {u"photo"_s, u"intakeProfilePicturePage"_s}};
        QTRY_VERIFY(itemByName(root, names.value(page)));
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(helper.warnings().join(u'\n')));
    }

    // The gender step by keyboard: Tab reaches a choice, Up and Down move
    // between the choices (and stop at the ends), Space takes one. Each
    // choice's circle reads on its light tile in both palettes (3:1, as a
    // control's outline must).
    void radioChoicesByArrowsAndTheirCircles_data()
    {
        QTest::addColumn<int>("hour");
        QTest::newRow("by day") << 12;
        QTest::newRow("at night") << 22;
    }
    void radioChoicesByArrowsAndTheirCircles()
    {
        QFETCH(int, hour);
        IntakeWizardFixture f;
        f.services.clock().setNow(QDateTime(QDate(2026, 3, 10), QTime(hour, 0)).toMSecsSinceEpoch());
        f.intake().answers.remove(f.userId());
        QmlLoadHelper helper;
        auto *root = qobject_cast<QQuickItem *>(
            helper.loadType(u"Tovana.Intake"_s, u"IntakeWizard"_s,
                            {{u"origin"_s, u"connectGate"_s}, {u"phase"_s, 1}, {u"width"_s, 800}, {u"height"_s, 600}}));
        QVERIFY2(root, qPrintable(helper.warnings().join(u'\n')));
        auto *wizard = root->property("controller").value<IntakeWizardState *>();
        QVERIFY(f.until([&] { return wizard->isReady(); }));
        wizard->answerFor(u"dob"_s)->setText(u"1990-05-17"_s);
        wizard->next();
        QCOMPARE(wizard->pageKind(), u"radio"_s);
        f.settle();
        QQuickItem *page = nullptr;
        QTRY_VERIFY((page = itemByName(root, u"intakeRadioPage"_s)));
        const auto options = wizard->options();
        QVERIFY(options.size() >= 2);
        QList<QQuickItem *> keys;
        for (const auto &option : options) {
            auto *tile = itemByName(page, u"option_"_s + option);
            QVERIFY(tile);
            keys.append(itemByName(tile, u"optionKeys"_s));
            QVERIFY(keys.last() && itemByName(tile, u"optionMark"_s));
            // The tile is drawn over the brand page; its circle over the tile.
            const auto fill = contrast::over(tile->property("color").value<QColor>(),
                                             page->property("color").value<QColor>());
            const auto circle = itemByName(tile, u"optionMark"_s)
                                    ->property("border")
                                    .value<QObject *>()
                                    ->property("color")
                                    .value<QColor>();
            QVERIFY2(contrast::ratio(contrast::over(circle, fill), fill) >= 3.0,
                     qPrintable(u"%1: %2 on %3"_s.arg(option, circle.name(QColor::HexArgb), fill.name())));
        }
        helper.window()->requestActivate();
        keys.first()->forceActiveFocus(Qt::TabFocusReason);
        QTRY_VERIFY(keys.first()->hasActiveFocus());
        QTest::keyClick(helper.window(), Qt::Key_Up);
        QVERIFY(keys.first()->hasActiveFocus());
        QTest::keyClick(helper.window(), Qt::Key_Down);
        QVERIFY(keys.at(1)->hasActiveFocus());
        QTest::keyClick(helper.window(), Qt::Key_Down);
        QVERIFY(keys.last()->hasActiveFocus());
        QTest::keyClick(helper.window(), Qt::Key_Up);
        QVERIFY(keys.at(keys.size() - 2)->hasActiveFocus());
        QTest::keyClick(helper.window(), Qt::Key_Space);
        QCOMPARE(wizard->chosenOption(), options.at(keys.size() - 2));
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(helper.warnings().join(u'\n')));
    }

    // The photo step offers "later" only where later comes: on the road to a
    // match the photo is asked for right after the questionnaire, so there
    // it offers no skip and says why.
    void photoStepOffersLaterOnlyWhereItWaits_data()
    {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<bool>("offered");
        QTest::newRow("before a match") << u"connectGate"_s << false;
        QTest::newRow("after signing up") << u"authFlow"_s << true;
    }
    void photoStepOffersLaterOnlyWhereItWaits()
    {
        QFETCH(QString, origin);
        QFETCH(bool, offered);
        IntakeWizardFixture f;
        f.intake().answers.remove(f.userId());
        QmlLoadHelper helper;
        auto *root = qobject_cast<QQuickItem *>(
            helper.loadType(u"Tovana.Intake"_s, u"IntakeWizard"_s,
                            {{u"origin"_s, origin}, {u"phase"_s, 1}, {u"width"_s, 800}, {u"height"_s, 600}}));
        QVERIFY2(root, qPrintable(helper.warnings().join(u'\n')));
        auto *wizard = root->property("controller").value<IntakeWizardState *>();
        QVERIFY(f.until([&] { return wizard->isReady(); }));
        wizard->answerFor(u"dob"_s)->setText(u"1990-05-17"_s);
        wizard->next();
        wizard->next();
        QCOMPARE(wizard->pageKind(), u"photo"_s);
        f.settle();
        QQuickItem *page = nullptr;
        QTRY_VERIFY((page = itemByName(root, u"intakeProfilePicturePage"_s)));
        QTRY_VERIFY(itemByName(page, u"addPhotoButton"_s)->isVisible());
        QCOMPARE(itemByName(page, u"laterButton"_s)->isVisible(), offered);
        QCOMPARE(itemByName(page, u"skipButton"_s)->isVisible(), offered);
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(helper.warnings().join(u'\n')));
    }

    // Typing a whole date again over full boxes replaces each box in turn
    // (a box selects its content when the focus comes to it), and Enter on
    // a date that does not exist says so.
    void dobRetypedOverFullBoxes()
    {
        IntakeWizardFixture f;
        f.intake().answers.remove(f.userId());
        QmlLoadHelper helper;
        auto *root = qobject_cast<QQuickItem *>(
            helper.loadType(u"Tovana.Intake"_s, u"IntakeWizard"_s,
                            {{u"origin"_s, u"connectGate"_s}, {u"phase"_s, 1}, {u"width"_s, 800}, {u"height"_s, 600}}));
        QVERIFY2(root, qPrintable(helper.warnings().join(u'\n')));
        auto *wizard = root->property("controller").value<IntakeWizardState *>();
        QVERIFY(f.until([&] { return wizard->isReady(); }));
        f.settle();
        QQuickItem *month = nullptr;
        QTRY_VERIFY((month = itemByName(root, u"monthBox"_s)));
        auto *day = itemByName(root, u"dayBox"_s);
        auto *year = itemByName(root, u"yearBox"_s);
        QTRY_VERIFY(month->hasActiveFocus());
        const auto type = [&helper](const char *digits) {
            for (const char *at = digits; *at; ++at)
                QTest::keyClick(helper.window(), *at);
        };
        type("05171990");
        QCOMPARE(year->property("text").toString(), u"1990"_s);

        const QPoint inMonth = month->mapToScene({month->width() - 4, month->height() / 2}).toPoint();
        QTest::mouseClick(helper.window(), Qt::LeftButton, {}, inMonth);
        QTRY_VERIFY(month->hasActiveFocus());
        type("02301990");
        QCOMPARE(month->property("text").toString(), u"02"_s);
        QCOMPARE(day->property("text").toString(), u"30"_s);
        QCOMPARE(year->property("text").toString(), u"1990"_s);
        QTest::keyClick(helper.window(), Qt::Key_Return);
        QCOMPARE(wizard->pageKind(), u"dob"_s);
        auto *error = itemByName(root, u"dobError"_s);
        QVERIFY(error->isVisible());
        QVERIFY(!error->property("text").toString().isEmpty());
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(helper.warnings().join(u'\n')));
    }

    void freeTextPageLoads()
    {
        IntakeWizardFixture f;
        AudioRecorder::setFactory([] { return std::make_unique<FakeAudioRecorder>(); });
        const auto restore = qScopeGuard([] { AudioRecorder::setFactory(nullptr); });
        // Made before the view, so that it outlives the page bound to it.
        auto owned = std::make_unique<IntakeWizardState>();
        auto *wizard = owned.get();
        wizard->setServices(&f.services.root());
        QQmlEngine::setObjectOwnership(wizard, QQmlEngine::CppOwnership);
        QmlLoadHelper helper;
        wizard->start();
        QVERIFY(f.until([&] { return wizard->isReady(); }));
        auto *root = helper.loadType(u"Tovana.Intake"_s, u"IntakeQuestionPage"_s,
                                     {{u"wizard"_s, QVariant::fromValue(static_cast<QObject *>(wizard))},
                                      {u"width"_s, 800},
                                      {u"height"_s, 600}});
        QVERIFY2(root, qPrintable(helper.warnings().join(u'\n')));
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(helper.warnings().join(u'\n')));
    }

    // --- The select page's levels ---------------------------------------------------

    void selectPageOpensCategoriesAndStoresEntries()
    {
        IntakeAnswer answer(u"ethnicity"_s);
        answer.setText(u"Korean"_s);
        IntakeSelectPageState select;
        select.setAnswer(&answer);
        QSignalSpy chosen(&select, &IntakeSelectPageState::entryChosen);
        QCOMPARE(select.rowTexts(), CulturalBackground::categories());
        select.setQuery(u"asian"_s);
        select.tap(u"Asian"_s); // a category among the search results
        QCOMPARE(select.selectedCategory(), u"Asian"_s);
        QVERIFY(select.query().isEmpty());
        QCOMPARE(select.rowTexts().size(), 19);
        const auto korean = select.rows().at(2).toMap();
        QCOMPARE(korean.value(u"text"_s).toString(), u"Korean"_s);
        QVERIFY(korean.value(u"checked"_s).toBool());
        QVERIFY(chosen.isEmpty());
        select.tap(u"Japanese"_s);
        QCOMPARE(answer.text(), u"Japanese"_s);
        QCOMPARE(chosen.size(), 1);
        select.backToCategories();
        QCOMPARE(select.rowTexts(), CulturalBackground::categories());
    }

    void freeTextMovesOnOnceAfterADictation()
    {
        IntakeWizardFixture f;
        IntakeAnswer answer(u"story"_s);
        IntakeQuestionPageState page;
        page.setServices(&f.services.root());
        page.setAnswer(&answer);
        QSignalSpy next(&page, &IntakeQuestionPageState::nextRequested);
        answer.setText(u"typed"_s);
        f.settle(1000);
        QCOMPARE(next.size(), 0); // typing alone never moves on
        QVERIFY(page.canGoNext());
        page.recordingToggled(u"start"_s);
        QVERIFY(!page.canGoNext());
        page.recordingToggled(u"stop"_s);
        answer.setText(u"typed and spoken"_s);
        answer.setText(u"typed and spoken words"_s);
        f.settle(IntakeQuestionPageState::kAutoAdvanceMs + 100);
        QCOMPARE(next.size(), 1);
    }

    // --- The photo step -------------------------------------------------------------

    void photoStep_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<bool>("completes");
        QTest::addColumn<QString>("snack");
        QTest::newRow("photo on the backend") << u"stored"_s << true << QString();
        QTest::newRow("uploaded") << u"upload"_s << true << u"Photo uploaded successfully!"_s;
        QTest::newRow("record not updated") << u"failed"_s << false << u"Failed to upload photo. Please try again."_s;
        QTest::newRow("kept on this device only")
            << u"device"_s << false
            << u"Your photo could not be uploaded and is kept on this device only. Please try again."_s;
        QTest::newRow("cancelled") << u"cancel"_s << false << QString();
        QTest::newRow("picker failed") << u"error"_s << false << u"Error: No camera found"_s;
    }
    void photoStep()
    {
        QFETCH(QString, scenario);
        QFETCH(bool, completes);
        QFETCH(QString, snack);
        IntakeWizardFixture f;
        if (scenario == u"stored"_s)
            f.prefs().setString(u"profile_image_url"_s, u"https://cdn.example/p.jpg"_s);
        else
            f.prefs().setString(u"profile_image_url"_s, u"local://profile_x.jpg"_s); // this device's only
        FakeImagePicker picker;
        IntakeProfilePicturePageState step;
        step.setServices(&f.services.root());
        step.setImagePicker(&picker);
        QSignalSpy completed(&step, &IntakeProfilePicturePageState::completed);
        step.start();
        if (scenario == u"stored"_s) {
            f.services.clock().advance(IntakeProfilePicturePageState::kExistingSkipDelayMs - 10);
            ManualClock::settle();
            QCOMPARE(completed.size(), 0);
            f.settle(20);
            QCOMPARE(completed.size(), 1);
            QVERIFY(step.isCheckingExisting());
            return;
        }
        ManualClock::settle();
        QVERIFY(!step.isCheckingExisting());
        if (scenario == u"cancel"_s)
            picker.willCancel();
        else if (scenario == u"error"_s)
            picker.willFail(u"No camera found"_s);
        else
            picker.willPick(_photo);
        auto &http = f.backend.http();
        if (scenario == u"failed"_s) {
            http.script("PUT", u"/updateUserInfo"_s, standin::Response::error(500, u"down"_s));
        } else if (scenario == u"device"_s) {
            http.script("POST", u"/getProfileImageUploadUrl"_s, standin::Response::error(500, u"down"_s));
            http.script("PUT", u"/updateUserInfo"_s, standin::Response::error(500, u"down"_s));
        }
        step.pickImage(u"gallery"_s);
        QVERIFY(f.until([&] { return picker.pickCount == 1 && !step.isUploading(); }));
        f.settle(100);
        QCOMPARE(picker.lastLimits.maxWidth, 800);
        QCOMPARE(picker.lastLimits.maxHeight, 800);
        QCOMPARE(picker.lastLimits.quality, 85);
        QCOMPARE(f.snackTexts(), snack.isEmpty() ? QStringList{} : QStringList{snack});
        if (completes) {
            QCOMPARE(completed.size(), 0); // not at once
            f.settle(IntakeProfilePicturePageState::kAfterUploadDelayMs);
        }
        QCOMPARE(completed.size(), completes ? 1 : 0);
        QCOMPARE(step.hasChosenPhoto(), scenario != u"cancel"_s && scenario != u"error"_s);
    }
};

QTEST_MAIN(TestIntakePages)
#include "tst_intake_pages.moc"
