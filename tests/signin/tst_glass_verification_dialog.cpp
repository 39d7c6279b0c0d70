/*
 * Checks the six-digit code dialog in two ways: its controller alone, and the real QML dialog in a
 * window driven by key presses. Controller tests build a DialogFixture, call start(), act as a
 * person would, then read the result from signal spies and recorded analytics events. Window tests
 * write a small host document to a temporary directory, load it and send keys to the focused item.
 * The controller only asks for things by signal, so the test plays the owner: it answers a
 * submitted code with codeRejected() or leaves it unanswered. The resend countdown is stepped by
 * advancing the fixture's clock.
 */
#include "manual_clock.h"
#include "qml_load_helper.h"
#include "task_probe.h"
#include "test_backend.h"
#include "test_services.h"

#include "design/frame_setup.h"
#include "foundation/mixpanel_analytics_service.h"
#include "platform/analytics_sink.h"
#include "signin/glass_verification_dialog_controller.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

namespace {

// A controller together with the services its tests observe. Member order matters: services comes
// first because the initialisers of clock and sink read from it, and because members are destroyed
// in reverse, the controller goes away before the services do.
struct DialogFixture
{
    DialogFixture()
        : sink(services.analyticsSink())
    {
        services.startAnalytics();
        // The address has to be set before start(), because the event recorded there carries it.
        controller.setEmail(u"ana@example.com"_s);
    }

    // Gives one property map per recorded event with this key, so the size of the list tells how
    // often the event was sent.
    [[nodiscard]] QList<QVariantMap> events(const QString &key) const { return sink->propertiesWithKey(key); }

    // Types the digits of `code` into the boxes from the first, one at a time.
    void type(const QString &code)
    {
        // Each digit goes to the box at its own index, whatever the focus is. A sixth digit
        // completes the code and so submits it, while "12345" leaves the last box empty and the
        // controller unlocked. An empty `code` makes no call at all.
        for (int i = 0; i < code.size(); ++i)
            controller.setBoxText(i, code.mid(i, 1));
    }

    TestServices services;
    // Points into `services` and owns nothing, so it is valid exactly as long as the fixture.
    ManualClock *clock = &services.clock();
    std::shared_ptr<RecordingAnalyticsSink> sink;
    GlassVerificationDialogController controller;
};

QString joined(const QStringList &lines)
{
    return lines.join(u'\n');
}

// A window that opens the dialog at once, as its owner would.
QString hostDocument(int width, int height)
{
    // The dialog opens from onCompleted, so tests wait for its `opened` property before they look
    // inside. The two arg() calls fill the lowest free marker first: width, then height. The outer
    // Window exposes nothing the tests need; they find the dialog by its objectName.
    return uR"(import QtQuick
import Tovana.SignIn

Window {
    width: %1
    height: %2
    visible: true
    color: "#101014"
    property alias dialog: dialog
    GlassVerificationDialog {
        id: dialog
        objectName: "dialog"
        email: "a.very.long.address.for.testing@example.com"
        Component.onCompleted: open()
    }
}
)"_s.arg(width)
        .arg(height);
}

} // namespace

// Slots share no fixture, so one can be run alone once initTestCase has loaded the fonts. A slot
// with a _data partner runs once for each row and builds a new fixture every time, so no typed
// digit or lock carries over.
class TestGlassVerificationDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The app loads its faces before any screen; so does the test.
    void initTestCase() { QVERIFY(!FrameSetup::loadFonts().isEmpty()); }

    void openingFocusesAndCountsDown()
    {
        DialogFixture f;
        // The spy has to be attached before start(), which asks for the focus during the call;
        // attached later it would miss that request.
        QSignalSpy focus(&f.controller, &GlassVerificationDialogController::focusRequested);
        f.controller.start();

        const auto shown = f.events(u"auth_six_digit_dialog_shown"_s);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().value(u"email"_s).toString(), u"ana@example.com"_s);
        QCOMPARE(shown.first().value(u"auth_method"_s).toString(), u"six_digit_code"_s);
        QCOMPARE(shown.first().value(u"auth_step"_s).toString(), u"verification_dialog_opened"_s);
        QCOMPARE(focus.size(), 1);
        QCOMPARE(focus.first().first().toInt(), 0);

        QCOMPARE(f.controller.resendLabel(), u"Resend in 30s"_s);
        f.clock->advance(1000);
        QCOMPARE(f.controller.resendLabel(), u"Resend in 29s"_s);
        // Together with the first second this makes 29 s, the last moment at which resending is
        // still refused. The next 1000 ms reach 30 s and open it.
        f.clock->advance(28000);
        QCOMPARE(f.controller.resendLabel(), u"Resend in 1s"_s);
        QVERIFY(!f.controller.canResend());
        f.clock->advance(1000);
        QVERIFY(f.controller.canResend());
        QCOMPARE(f.controller.resendLabel(), u"Resend verification code"_s);
        // Time past the end must leave the countdown at 0, not take it below.
        f.clock->advance(5000);
        QCOMPARE(f.controller.resendCountdown(), 0);
        QVERIFY(f.controller.canResend());
    }

    // Each row puts `before` into the boxes, hands `text` to one box and states the outcome.
    // Non-digits are dropped first. Six or more digits count as a whole code and fill from box 1;
    // fewer fill from the given box onwards and stop at box 6. The code goes out only when all six
    // boxes are filled.
    void typingAndPasting_data()
    {
        QTest::addColumn<QString>("before"); // typed into boxes 1.. first
        QTest::addColumn<int>("box");        // 0-based
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("focus"); // -1: no focus move
        QTest::addColumn<QString>("submitted");

        // Qt treats a null and an empty string as equal, so these entries match the QString() that
        // `boxes` uses for an empty box.
        const QStringList empty{u""_s, u""_s, u""_s, u""_s, u""_s, u""_s};
        // Pads to six entries and reads '_' as an empty box: "____12" gives four empty boxes, then
        // 1 and 2, and "123" gives three digits, then three empty boxes.
        const auto boxes = [](const QString &digits) {
            QStringList list;
            for (int i = 0; i < 6; ++i)
                list.append(i < digits.size() && digits.at(i) != u'_' ? QString(digits.at(i)) : QString());
            return list;
        };
        QTest::newRow("six digits pasted into box 1")
            << QString() << 0 << u"123456"_s << boxes(u"123456"_s) << 5 << u"123456"_s;
        // The digits land in boxes 5 and 6 and the focus ends on the last box, but boxes 1 to 4
        // are empty, so nothing is submitted.
        QTest::newRow("two digits pasted into box 5")
            << QString() << 4 << u"12"_s << boxes(u"____12"_s) << 5 << QString();
        QTest::newRow("two digits into box 5 after four")
            << u"1234"_s << 4 << u"56"_s << boxes(u"123456"_s) << 5 << u"123456"_s;
        // Although box 3 receives the text, the code starts at box 1, and the seventh digit is
        // dropped.
        QTest::newRow("seven digits pasted into box 3")
            << QString() << 2 << u"1234567"_s << boxes(u"123456"_s) << 5 << u"123456"_s;
        QTest::newRow("separators dropped")
            << QString() << 0 << u"12-34 56"_s << boxes(u"123456"_s) << 5 << u"123456"_s;
        QTest::newRow("three digits into box 1") << QString() << 0 << u"123"_s << boxes(u"123"_s) << 3 << QString();
        // 9, 8 and 7 take boxes 4 to 6. The 6 has no box left and is dropped instead of wrapping
        // round to box 1.
        QTest::newRow("four digits into box 4 stop at box 6")
            << QString() << 3 << u"9876"_s << boxes(u"___987"_s) << 5 << QString();
        // The text holds no digit, so the 2 in the box is lost. Unlike a plain deletion, this does
        // not move the focus back.
        QTest::newRow("paste without digits empties the box")
            << u"12"_s << 1 << u"ab"_s << boxes(u"1"_s) << -1 << QString();
        // A filled box that gets one more digit reports both, "12". The text is spread like a
        // short paste: 1 stays, 2 goes to box 2 and the focus moves to index 2.
        QTest::newRow("digit typed into a filled box") << u"1"_s << 0 << u"12"_s << boxes(u"12"_s) << 2 << QString();
        QTest::newRow("one digit moves on") << QString() << 0 << u"5"_s << boxes(u"5"_s) << 1 << QString();
        // A single digit asks for the focus on the next box, and the last box has none, so only
        // the submission follows.
        QTest::newRow("sixth digit keeps the focus and submits")
            << u"12345"_s << 5 << u"6"_s << boxes(u"123456"_s) << -1 << u"123456"_s;
        QTest::newRow("letter is refused") << QString() << 0 << u"a"_s << empty << -1 << QString();
        // Deleting steps back one box, so repeated deletion can walk towards box 1, which has no
        // box before it.
        QTest::newRow("deleting box 4 focuses box 3")
            << u"1234"_s << 3 << QString() << boxes(u"123"_s) << 2 << QString();
        QTest::newRow("emptying box 1 keeps the focus") << u"1"_s << 0 << QString() << empty << -1 << QString();
    }
    void typingAndPasting()
    {
        QFETCH(QString, before);
        QFETCH(int, box);
        QFETCH(QString, text);
        QFETCH(QStringList, after);
        QFETCH(int, focus);
        QFETCH(QString, submitted);
        DialogFixture f;
        f.controller.start();
        f.type(before);
        // The spies start only after start() and the `before` digits, so the focus request of the
        // opening and those of the earlier typing are not counted.
        QSignalSpy focusSpy(&f.controller, &GlassVerificationDialogController::focusRequested);
        QSignalSpy verifySpy(&f.controller, &GlassVerificationDialogController::verifyRequested);

        f.controller.setBoxText(box, text);

        QCOMPARE(f.controller.digits(), after);
        if (focus < 0) {
            QCOMPARE(focusSpy.size(), 0);
        } else {
            QVERIFY(!focusSpy.isEmpty());
            // One call may ask for the focus more than once; the last request decides where the
            // person ends up.
            QCOMPARE(focusSpy.last().first().toInt(), focus);
        }
        if (submitted.isEmpty()) {
            QCOMPARE(verifySpy.size(), 0);
        } else {
            QCOMPARE(verifySpy.size(), 1);
            QCOMPARE(verifySpy.first().first().toString(), submitted);
        }
    }

    // Enter in a box never skips one: the focus goes to the first empty box,
    // and a whole code goes out.
    void submitActionGoesToTheFirstEmptyBox()
    {
        DialogFixture f;
        f.controller.start();
        QSignalSpy focus(&f.controller, &GlassVerificationDialogController::focusRequested);
        QSignalSpy verifySpy(&f.controller, &GlassVerificationDialogController::verifyRequested);
        // With nothing typed, the first empty box is the one Enter was pressed in, so the focus is
        // asked for there again.
        f.controller.submitBox(0);
        QCOMPARE(focus.last().first().toInt(), 0);
        f.type(u"12"_s);
        // Boxes 1 and 2 are filled and Enter comes from box 5. The focus must go back to index 2,
        // not on to index 5, and a code with gaps must not be sent.
        f.controller.submitBox(4);
        QCOMPARE(focus.last().first().toInt(), 2);
        QVERIFY(verifySpy.isEmpty());
    }

    void submissionLocksUntilClosed()
    {
        DialogFixture f;
        f.controller.start();
        QSignalSpy verifySpy(&f.controller, &GlassVerificationDialogController::verifyRequested);
        QSignalSpy closeSpy(&f.controller, &GlassVerificationDialogController::closeRequested);

        f.type(u"12345"_s);
        QVERIFY(!f.controller.codeComplete());
        // Asking to verify five digits does nothing: no signal goes out and the dialog does not
        // lock, so the person can go on typing.
        f.controller.verify();
        QCOMPARE(verifySpy.size(), 0);
        QVERIFY(!f.controller.isLocked());

        // The sixth digit submits by itself, without a call to verify(). The lock is in place as
        // soon as this call returns.
        f.controller.setBoxText(5, u"6"_s);
        QVERIFY(f.controller.codeComplete());
        QCOMPARE(verifySpy.size(), 1);
        QVERIFY(f.controller.isVerifying());
        QVERIFY(f.controller.isLocked());
        const auto attempt = f.events(u"auth_attempt"_s);
        QCOMPARE(attempt.size(), 1);
        QCOMPARE(attempt.first().value(u"email"_s).toString(), u"ana@example.com"_s);
        QCOMPARE(attempt.first().value(u"auth_step"_s).toString(), u"code_submission"_s);
        QCOMPARE(attempt.first().value(u"code_length"_s).toInt(), 6);

        // Locked: neither input nor a second press reaches the owner.
        f.controller.setBoxText(0, QString());
        QCOMPARE(f.controller.code(), u"123456"_s);
        f.controller.verify();
        QCOMPARE(verifySpy.size(), 1);
        // The controller has no time limit of its own for the owner's answer. A minute later it is
        // still verifying.
        f.clock->advance(60000);
        QVERIFY(f.controller.isVerifying());

        // Closing must get through the lock, or a person whose code is never answered could not
        // leave.
        f.controller.requestClose();
        QCOMPARE(closeSpy.size(), 1);
    }

    // The owner turned the code down: the dialog takes another at once.
    void rejectedCodeOpensTheBoxesAgain()
    {
        DialogFixture f;
        f.controller.start();
        QSignalSpy verifySpy(&f.controller, &GlassVerificationDialogController::verifyRequested);
        QSignalSpy focus(&f.controller, &GlassVerificationDialogController::focusRequested);
        f.type(u"123456"_s);
        QVERIFY(f.controller.isLocked());
        // Typing the code moved the focus several times. Those requests are dropped so that the
        // single one counted below comes from the rejection.
        focus.clear();

        f.controller.codeRejected(u"Invalid verification code"_s);
        QVERIFY(!f.controller.isVerifying());
        QVERIFY(!f.controller.isLocked());
        QCOMPARE(f.controller.errorMessage(), u"Invalid verification code"_s);
        QCOMPARE(f.controller.digits(), QStringList(6, QString()));
        QCOMPARE(focus.size(), 1);
        QCOMPARE(focus.first().first().toInt(), 0);

        // The next code goes out, and the message goes with its submission.
        f.type(u"654321"_s);
        // The spy was not cleared, so 2 means the rejected code and the new one, each sent once.
        QCOMPARE(verifySpy.size(), 2);
        QCOMPARE(verifySpy.last().first().toString(), u"654321"_s);
        QVERIFY(f.controller.isVerifying());
        QVERIFY(f.controller.errorMessage().isEmpty());
    }

    void resendOnlyAfterCountdown()
    {
        DialogFixture f;
        f.controller.start();
        QSignalSpy resendSpy(&f.controller, &GlassVerificationDialogController::resendRequested);

        // One second short of the end: the press is ignored without a signal.
        f.clock->advance(29000);
        f.controller.resend();
        QCOMPARE(resendSpy.size(), 0);

        f.clock->advance(1000);
        f.controller.resend();
        QCOMPARE(resendSpy.size(), 1);
        const auto action = f.events(u"auth_action"_s);
        QCOMPARE(action.size(), 1);
        QCOMPARE(action.first().value(u"auth_step"_s).toString(), u"code_resend"_s);
        QCOMPARE(action.first().value(u"action"_s).toString(), u"resend_requested"_s);
        // The countdown starts again with the request itself, not with an answer from the owner,
        // so a second press straight after is refused and another full 30 s are needed.
        QVERIFY(!f.controller.canResend());
        QCOMPARE(f.controller.resendLabel(), u"Resend in 30s"_s);

        f.controller.resend();
        QCOMPARE(resendSpy.size(), 1);
        f.clock->advance(30000);
        QVERIFY(f.controller.canResend());
    }

    // Either side alone can make the dialog compact: 380 is narrow enough at the regular height of
    // 800, and 640 is low enough although that window is wider than the regular one.
    void loads_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("compact");
        QTest::newRow("regular") << 480 << 800 << false;
        QTest::newRow("narrow window") << 380 << 800 << true;
        QTest::newRow("short window") << 600 << 640 << true;
    }
    void loads()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, compact);
        // Built for its services. The controller this test works with is the one the dialog
        // exposes, not the fixture's.
        DialogFixture f;
        QTemporaryDir dir;
        QFile file(dir.filePath(u"Host.qml"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(hostDocument(width, height).toUtf8());
        // Closing writes out the buffered text, so the engine finds the whole document on disk.
        file.close();

        QmlLoadHelper helper;
        auto *root = helper.load(QUrl::fromLocalFile(file.fileName()), {},
                                 u"signin_glass_verification_%1x%2"_s.arg(width).arg(height));
        QVERIFY2(root, qPrintable(joined(helper.warnings())));
        auto *dialog = root->findChild<QObject *>(u"dialog"_s);
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(dialog->property("compact").toBool(), compact);

        auto *dialogItem = qvariant_cast<QQuickItem *>(dialog->property("contentItem"));
        QVERIFY(dialogItem);
        auto *verify = dialogItem->findChild<QQuickItem *>(u"verifyButton"_s);
        QVERIFY(verify);
        QCOMPARE(verify->property("size").toInt(), compact ? 1 : 2);
        auto *box0 = itemByName(dialogItem, u"codeBox0"_s);
        QVERIFY(box0);
        QTRY_VERIFY(box0->hasActiveFocus());
        QVERIFY(box0->width() >= 40 && box0->width() <= 56);
        // Height follows width at 1.2, so a box 40 wide is 48 high and one 56 wide is 67.2 high.
        // QCOMPARE compares floating-point values with a tolerance, which this product needs.
        QCOMPARE(box0->height(), box0->width() * 1.2);
        auto *resend = dialogItem->findChild<QQuickItem *>(u"resendButton"_s);
        QVERIFY(resend);
        QCOMPARE(resend->property("label").toString(), u"Resend in 30s"_s);
        {
            const auto outside = textsOutsideFaces(helper.window()->contentItem(), FrameSetup::loadFonts());
            QVERIFY2(outside.isEmpty(), qPrintable(outside.join(u'\n')));
        }

        // Typing through the box reaches the controller and moves the focus.
        QTest::keyClick(helper.window(), Qt::Key_4);
        // The key was sent to the window, so it reached box 1 only because that box had the focus.
        // The move to box 2 shows that the digit went through the controller.
        auto *box1 = itemByName(dialogItem, u"codeBox1"_s);
        QTRY_VERIFY(box1->hasActiveFocus());
        QCOMPARE(box0->property("text").toString(), u"4"_s);

        // Escape from a box asks to close, as the close button does.
        auto *controller = qvariant_cast<GlassVerificationDialogController *>(dialog->property("controller"));
        QVERIFY(controller);
        QSignalSpy closeSpy(controller, &GlassVerificationDialogController::closeRequested);
        QTest::keyClick(helper.window(), Qt::Key_Escape);
        QCOMPARE(closeSpy.size(), 1);

        // Checked last so that warnings raised by the typing and by Escape count as well as those
        // from loading.
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(joined(helper.warnings())));
    }

    // A turned-down code in the real dialog: the spinner stops, the message is
    // in the dialog above its veil, and the first box is empty, enabled and
    // focused so the next code can be typed straight away.
    void rejectedCodeShowsInTheDialog()
    {
        DialogFixture f;
        QTemporaryDir dir;
        QFile file(dir.filePath(u"Host.qml"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(hostDocument(480, 800).toUtf8());
        file.close();
        QmlLoadHelper helper;
        auto *root = helper.load(QUrl::fromLocalFile(file.fileName()), {}, u"signin_glass_verification_rejected"_s);
        QVERIFY2(root, qPrintable(joined(helper.warnings())));
        auto *dialog = root->findChild<QObject *>(u"dialog"_s);
        QTRY_VERIFY(dialog->property("opened").toBool());
        auto *controller = qvariant_cast<GlassVerificationDialogController *>(dialog->property("controller"));
        QVERIFY(controller);
        // The dialog is known here only as a QObject, so the signal is named by its text
        // signature. The argument type has to match the QML signal exactly, or the spy connects to
        // nothing.
        QSignalSpy verifySpy(dialog, SIGNAL(verifyRequested(QString)));
        auto *dialogItem = qvariant_cast<QQuickItem *>(dialog->property("contentItem"));
        auto *box0 = itemByName(dialogItem, u"codeBox0"_s);
        QTRY_VERIFY(box0->hasActiveFocus());
        // No wait between the keys: each digit must have moved the focus before the next one
        // arrives, or digits would be lost or land in the wrong box.
        for (const auto key : {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_5, Qt::Key_6})
            QTest::keyClick(helper.window(), key);
        QCOMPARE(verifySpy.size(), 1);
        auto *verify = dialogItem->findChild<QQuickItem *>(u"verifyButton"_s);
        QVERIFY(verify->property("isLoading").toBool());
        // The controller's lock shows as disabled boxes. A disabled item cannot hold the active
        // focus, so after a rejection the box has to be enabled before it can be focused again.
        QVERIFY(!box0->isEnabled());

        controller->codeRejected(u"Invalid verification code"_s);
        QVERIFY(!verify->property("isLoading").toBool());
        auto *error = itemByName(dialogItem, u"codeError"_s);
        QVERIFY(error);
        QVERIFY(error->isVisible());
        // Compared without waiting: the message has to be fully opaque as soon as codeRejected()
        // returns.
        QVERIFY(error->opacity() == 1.0);
        // The search covers all levels below the error item, so the text may be nested. An item
        // without a `text` property yields an empty string and does not match.
        const auto texts = error->findChildren<QQuickItem *>();
        QVERIFY(std::any_of(texts.cbegin(), texts.cend(), [](QQuickItem *item) {
            return item->property("text").toString() == u"Invalid verification code"_s;
        }));
        QVERIFY(box0->isEnabled());
        QTRY_VERIFY(box0->hasActiveFocus());
        QCOMPARE(box0->property("text").toString(), QString());

        // Enter, as a person confirming the refusal would, leaves the focus
        // in the first box: the code typed again goes out whole and in order.
        QTest::keyClick(helper.window(), Qt::Key_Return);
        QTRY_VERIFY(box0->hasActiveFocus());
        for (const auto key : {Qt::Key_9, Qt::Key_8, Qt::Key_7, Qt::Key_6, Qt::Key_5, Qt::Key_4})
            QTest::keyClick(helper.window(), key);
        QCOMPARE(verifySpy.size(), 2);
        // The second code shares no position with 123456, so a leftover digit or a swapped pair
        // would show here.
        QCOMPARE(verifySpy.last().first().toString(), u"987654"_s);
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(joined(helper.warnings())));
    }
};

QTEST_MAIN(TestGlassVerificationDialog)
#include "tst_glass_verification_dialog.moc"
