/*
 * Checks the password reset dialog at two levels: its controller alone, and the QML dialog loaded
 * in a window. ResetFixture replaces the identity client, the clock and the analytics sink; a test
 * sets the fixture's error fields, drives the controller, then reads the recorded calls, toasts
 * and events. The controller asks for a code in start(), takes digits and passwords through its
 * setters, and confirms them in changePassword() or runChangePassword(). In the QML tests the
 * dialog brings its own controller, and the fixture supplies the services behind it.
 */
#include "fake_identity_client.h"
#include "manual_clock.h"
#include "qml_load_helper.h"
#include "task_probe.h"
#include "test_backend.h"
#include "test_services.h"

#include "design/app_toast.h"
#include "design/frame_setup.h"
#include "foundation/mixpanel_analytics_service.h"
#include "foundation/toast_hub.h"
#include "platform/analytics_sink.h"
#include "signin/forgot_password_dialog_controller.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

namespace {

// One toast as the hub announced it. The position is dropped, since no test looks at it.
struct Toast
{
    QString message;
    ToastHub::Type type;
};

// The QML hosts below spell out the same address, so a change here has to be made there too.
const auto kEmail = u"ana@example.com"_s;

// Member order matters: the sink and the clock pointer are taken from services, which therefore
// comes first. The controller is last, so it is built after the services and the fake client and
// destroyed before them. The callbacks capture this, so a fixture must stay where it was built.
struct ResetFixture
{
    ResetFixture()
        : sink(services.analyticsSink())
    {
        services.startAnalytics();
        // The hub outlives the fixture. Using context as the receiver drops the connection with
        // the fixture; otherwise a toast in the next test would call into a destroyed object.
        QObject::connect(&ToastHub::instance(), &ToastHub::toastRequested, &context,
                         [this](const QString &message, ToastHub::Type type, ToastHub::Position) {
                             toasts.append({message, type});
                         });
        // An empty resetError means success. The fields are read at the time of the call, so a
        // test can let one request fail and the next one pass without installing another handler.
        identity->onResetPassword = [this](const QString &) {
            if (!resetError.isEmpty())
                IdentityServiceException::raise(resetErrorType, resetError);
            return ResetPasswordResult{false, QString::fromLatin1(AuthNextStep::ConfirmResetPasswordWithCode)};
        };
        // The plain runtime_error is tested first and so wins over confirmError. It stands for a
        // failure that does not come from the identity service.
        identity->onConfirmResetPassword = [this](const QString &, const QString &, const QString &) {
            if (confirmThrowsOther)
                throw std::runtime_error("socket closed");
            if (!confirmError.isEmpty())
                IdentityServiceException::raise(confirmErrorType, confirmError);
        };
        controller.setEmail(kEmail);
    }

    [[nodiscard]] QList<QVariantMap> events(const QString &key) const { return sink->propertiesWithKey(key); }

    // Fills boxes from the first one on and leaves the rest untouched: "12" sets boxes 0 and 1,
    // and whatever boxes 2 to 5 held stays there.
    void typeCode(const QString &code)
    {
        for (int i = 0; i < code.size(); ++i)
            controller.setBoxText(i, code.mid(i, 1));
    }

    // Opens the dialog with the code sent and fills in the form.
    void fill(const QString &code, const QString &password, const QString &confirmation)
    {
        controller.start();
        typeCode(code);
        controller.setNewPassword(password);
        controller.setConfirmPassword(confirmation);
        // Cleared last, because start() has already raised the "Reset code sent" toast. Tests that
        // call fill() can then expect exactly one toast from the step they check.
        toasts.clear();
    }

    // The log also holds the resetPassword entry from start(). Filtering by the method name leaves
    // the confirmations, each written as name, e-mail and code separated by colons.
    [[nodiscard]] QStringList confirmCalls() { return identity->calls.filter(u"confirmResetPassword"_s); }

    TestServices services;
    ManualClock *clock = &services.clock();
    FakeIdentityGuard identity;
    std::shared_ptr<RecordingAnalyticsSink> sink;
    QObject context;
    QList<Toast> toasts;
    QString resetError;
    // Used when a test sets resetError alone, as resend() does.
    QString resetErrorType = u"LimitExceededException"_s;
    QString confirmError;
    QString confirmErrorType;
    bool confirmThrowsOther = false;
    ForgotPasswordDialogController controller;
};

QString joined(const QStringList &lines)
{
    return lines.join(u'\n');
}

} // namespace

class TestForgotPasswordDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The app loads its faces before any screen; so does the test.
    void initTestCase() { QVERIFY(!FrameSetup::loadFonts().isEmpty()); }

    // Covers the whole opening: one request, one success toast, one event, focus on the first box,
    // then the wait until a resend is allowed.
    void openingSendsTheCodeAndCountsThirtyTicks()
    {
        ResetFixture f;
        QSignalSpy focus(&f.controller, &ForgotPasswordDialogController::focusRequested);
        QSignalSpy closed(&f.controller, &ForgotPasswordDialogController::closeRequested);
        // The label already reads 30 before start(), so the dialog never shows an empty or zero
        // count while the first request is running.
        QCOMPARE(f.controller.resendLabel(), u"Resend in 30s"_s);
        f.controller.start();

        // Nothing is waited for: the fake client answers at once, so the whole request has ended
        // when start() returns.
        QCOMPARE(f.identity->calls, QStringList{u"resetPassword:"_s + kEmail});
        QVERIFY(!f.controller.isBusy());
        QCOMPARE(f.toasts.size(), 1);
        QCOMPARE(f.toasts.first().message, u"Reset code sent to "_s + kEmail);
        QCOMPARE(f.toasts.first().type, ToastHub::Type::Success);
        QCOMPARE(f.events(u"auth_password_reset_code_sent"_s).size(), 1);
        QCOMPARE(f.events(u"auth_password_reset_code_sent"_s).first().value(u"email"_s).toString(), kEmail);
        QCOMPARE(focus.size(), 1);
        QCOMPARE(focus.first().first().toInt(), 0);
        QCOMPARE(closed.size(), 0);

        int ticks = 0;
        // The limit of 100 turns a countdown that never ends into a failed comparison below
        // instead of an endless loop. With 0 ticks the label says 30s and with 29 it says 1s; the
        // thirtieth tick allows the resend and ends the loop.
        while (!f.controller.canResend() && ticks < 100) {
            QCOMPARE(f.controller.resendLabel(), u"Resend in %1s"_s.arg(30 - ticks));
            f.clock->advance(1000);
            ++ticks;
        }
        QCOMPARE(ticks, 30);
        QCOMPARE(f.controller.resendLabel(), u"Resend verification code"_s);
        // Only the opening asked for a code.
        QCOMPARE(f.identity->calls.size(), 1);
    }

    // The three types are handled alike: whatever the service says goes unchanged into both the
    // toast and the event.
    void failedFirstRequestClosesTheDialog_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("message");
        QTest::newRow("limit exceeded") << u"LimitExceededException"_s
                                        << u"Attempt limit exceeded, please try after some time."_s;
        QTest::newRow("unknown user") << u"UserNotFoundException"_s << u"Username/client id combination not found."_s;
        QTest::newRow("network failure") << u"NetworkError"_s << u"Network error"_s;
    }
    void failedFirstRequestClosesTheDialog()
    {
        QFETCH(QString, type);
        QFETCH(QString, message);
        ResetFixture f;
        f.resetErrorType = type;
        f.resetError = message;
        QSignalSpy closed(&f.controller, &ForgotPasswordDialogController::closeRequested);
        f.controller.start();

        // When the first request is refused, the dialog asks to be closed and is no longer busy.
        // The sent event must be missing, so that a refusal is not counted as a delivery.
        QCOMPARE(closed.size(), 1);
        QVERIFY(!f.controller.isBusy());
        QCOMPARE(f.toasts.size(), 1);
        QCOMPARE(f.toasts.first().message, message);
        QCOMPARE(f.toasts.first().type, ToastHub::Type::Error);
        const auto error = f.events(u"auth_password_reset_error"_s);
        QCOMPARE(error.size(), 1);
        QCOMPARE(error.first().value(u"email"_s).toString(), kEmail);
        QCOMPARE(error.first().value(u"error"_s).toString(), message);
        QVERIFY(f.events(u"auth_password_reset_code_sent"_s).isEmpty());
    }

    // Unlike a service error, another exception is logged without a toast or a close request, and
    // the controller stays busy. requestClose() has to work even then, or the user could not leave
    // the dialog.
    void otherFailureOfFirstRequestStaysBusy()
    {
        ResetFixture f;
        f.identity->onResetPassword = [](const QString &) -> ResetPasswordResult {
            throw std::runtime_error("bad state");
        };
        QSignalSpy closed(&f.controller, &ForgotPasswordDialogController::closeRequested);
        // Must be registered before start(), which writes the warning. The text has to match
        // exactly, and the test also fails if the warning never comes.
        QTest::ignoreMessage(QtWarningMsg, "[ForgotPasswordDialog] Code request failed: bad state");
        f.controller.start();
        QVERIFY(f.controller.isBusy());
        QCOMPARE(closed.size(), 0);
        QVERIFY(f.toasts.isEmpty());

        f.controller.requestClose();
        QCOMPARE(closed.size(), 1);
    }

    void codeBoxes()
    {
        ResetFixture f;
        f.controller.start();
        // Created after start(), so the focus request made on opening is not among those counted
        // here.
        QSignalSpy focus(&f.controller, &ForgotPasswordDialogController::focusRequested);

        f.controller.setBoxText(0, u"7"_s);
        QCOMPARE(focus.last().first().toInt(), 1);
        // A letter is refused: the box stays empty and the focus does not move, so the spy still
        // holds just the request from box 0.
        f.controller.setBoxText(1, u"x"_s);
        QCOMPARE(f.controller.digits().at(1), QString());
        QCOMPARE(focus.size(), 1);
        // Refills boxes 0 to 4 and leaves the sixth empty, which is one digit short of complete.
        f.typeCode(u"12345"_s);
        QVERIFY(!f.controller.codeComplete());
        const int before = focus.size();
        f.controller.setBoxText(5, u"6"_s);
        QVERIFY(f.controller.codeComplete());
        QCOMPARE(focus.size(), before); // the sixth box keeps the focus
        // Emptying a box moves the focus one back, here from 3 to 2. code() joins the boxes
        // without marking the gap, so 123456 without its fourth digit reads 12356; its length
        // tells how many boxes are filled, not which.
        f.controller.setBoxText(3, QString());
        QCOMPARE(focus.last().first().toInt(), 2);
        QCOMPARE(f.controller.code(), u"12356"_s);
        const int beforeFirst = focus.size();
        f.controller.setBoxText(0, QString());
        QCOMPARE(focus.size(), beforeFirst); // the first box keeps the focus
    }

    // Each row gives the five flags in the order in which rules() lists them. The last rows mark
    // the borders: quotes and braces count as special, dash and underscore do not, and letters
    // count as upper or lower case within plain ASCII only.
    void ruleFlags_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QList<bool>>("flags"); // length, upper, lower, digit, special
        QTest::newRow("empty") << QString() << QList<bool>{false, false, false, false, false};
        // Seven characters, one below the minimum, with the other four rules met, so the length
        // flag is tested alone.
        QTest::newRow("seven characters, all else met") << u"Ab1!xyz"_s << QList<bool>{false, true, true, true, true};
        QTest::newRow("all met") << u"Abcdef1?"_s << QList<bool>{true, true, true, true, true};
        QTest::newRow("lower only") << u"abcdefgh"_s << QList<bool>{true, false, true, false, false};
        QTest::newRow("quote and braces are special") << u"\"{}"_s << QList<bool>{false, false, false, false, true};
        QTest::newRow("dash and underscore are not") << u"-_+=~"_s << QList<bool>{false, false, false, false, false};
        QTest::newRow("accented letters count as neither case")
            << u"ÉÈéè"_s << QList<bool>{false, false, false, false, false};
    }
    void ruleFlags()
    {
        QFETCH(QString, password);
        QFETCH(QList<bool>, flags);
        ResetFixture f;
        // Starts from a filled field, so that the empty row really clears a password and shows
        // that the rules are hidden again.
        f.controller.setNewPassword(u"seed"_s);
        f.controller.setNewPassword(password);
        const QList<bool> actual{f.controller.hasMinLength(), f.controller.hasUppercase(), f.controller.hasLowercase(),
                                 f.controller.hasNumber(), f.controller.hasSpecialChar()};
        QCOMPARE(actual, flags);
        QCOMPARE(f.controller.showRules(), !password.isEmpty());
        const auto rules = f.controller.rules();
        QCOMPARE(rules.size(), 5);
        QCOMPARE(rules.first().toMap().value(u"text"_s).toString(), u"At least 8 characters"_s);
        QCOMPARE(rules.last().toMap().value(u"text"_s).toString(), u"One special character"_s);
        // The flags and the list shown to the user must agree position by position, or a rule
        // would be ticked for another one's result.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(rules.at(i).toMap().value(u"met"_s).toBool(), flags.at(i));
    }

    // The checks differ in what they stop first. With both passwords empty they are equal, yet the
    // warning is about the missing password, so that check comes before the comparison. The
    // trailing space shows that the input is compared untrimmed.
    void validation_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("warning");
        QTest::newRow("five digits") << u"12345"_s << u"Secret1!"_s << u"Secret1!"_s
                                     << u"Please enter the 6-digit code"_s;
        QTest::newRow("no password") << u"123456"_s << QString() << QString() << u"Please enter a new password"_s;
        QTest::newRow("different confirmation")
            << u"123456"_s << u"Secret1!"_s << u"Secret2!"_s << u"Passwords do not match"_s;
        QTest::newRow("trailing space") << u"123456"_s << u"Secret1!"_s << u"Secret1! "_s
                                        << u"Passwords do not match"_s;
    }
    void validation()
    {
        QFETCH(QString, code);
        QFETCH(QString, password);
        QFETCH(QString, confirmation);
        QFETCH(QString, warning);
        ResetFixture f;
        f.fill(code, password, confirmation);
        // The task has ended without any waiting, because a failed check returns before the
        // service is asked. The empty list of confirmations below proves the same.
        TaskProbe<void> run(f.controller.runChangePassword());
        QVERIFY(run.done());
        QCOMPARE(f.toasts.size(), 1);
        QCOMPARE(f.toasts.first().message, warning);
        QCOMPARE(f.toasts.first().type, ToastHub::Type::Warning);
        QVERIFY(f.confirmCalls().isEmpty());
        QVERIFY(!f.controller.isBusy());
    }

    void resetSucceeds()
    {
        ResetFixture f;
        f.fill(u"654321"_s, u"Secret1!"_s, u"Secret1!"_s);
        QString sentPassword;
        // The call log holds the e-mail and the code but not the password, so this handler
        // replaces the fixture's to catch what was sent.
        f.identity->onConfirmResetPassword = [&](const QString &, const QString &password, const QString &) {
            sentPassword = password;
        };
        QSignalSpy closed(&f.controller, &ForgotPasswordDialogController::closeRequested);
        QSignalSpy reset(&f.controller, &ForgotPasswordDialogController::passwordReset);
        f.controller.changePassword();

        QCOMPARE(f.confirmCalls(), QStringList{u"confirmResetPassword:%1:654321"_s.arg(kEmail)});
        QCOMPARE(sentPassword, u"Secret1!"_s);
        QCOMPARE(f.toasts.size(), 1);
        QCOMPARE(f.toasts.first().message, u"Password reset successfully!"_s);
        QCOMPARE(f.toasts.first().type, ToastHub::Type::Success);
        QCOMPARE(f.events(u"auth_password_reset_succeeded"_s).size(), 1);
        // Closing and success are separate signals. A caller that listens to closeRequested alone
        // cannot tell a reset from a cancelled dialog.
        QCOMPARE(closed.size(), 1);
        QCOMPARE(reset.size(), 1);
        QVERIFY(!f.controller.isBusy());
    }

    // A wrong code and a refused password get fixed wording and events of their own, without an
    // error property. Other service errors show the service's message in both the toast and the
    // event. A failure from elsewhere shows a general toast, and its raw text goes to the event
    // alone.
    void resetFailures_data()
    {
        QTest::addColumn<QString>("type"); // empty: not an identity-service error
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("errorProperty"); // empty: no "error" property
        QTest::newRow("code mismatch") << u"CodeMismatchException"_s << u"Invalid verification code provided"_s
                                       << u"Invalid verification code"_s << u"auth_password_reset_invalid_code"_s
                                       << QString();
        QTest::newRow("seven-character password refused")
            << u"InvalidPasswordException"_s << u"Password did not conform with policy"_s
            << u"Password does not meet requirements"_s << u"auth_password_reset_invalid_password"_s << QString();
        QTest::newRow("expired code") << u"ExpiredCodeException"_s
                                      << u"Invalid code provided, please request a code again."_s
                                      << u"Invalid code provided, please request a code again."_s
                                      << u"auth_password_reset_auth_error"_s
                                      << u"Invalid code provided, please request a code again."_s;
        QTest::newRow("unnamed service error")
            << u"InternalErrorException"_s << u"Something broke"_s << u"Something broke"_s
            << u"auth_password_reset_auth_error"_s << u"Something broke"_s;
        QTest::newRow("not an identity error") << QString() << QString() << u"An error occurred. Please try again."_s
                                               << u"auth_password_reset_unknown_error"_s << u"socket closed"_s;
    }
    void resetFailures()
    {
        QFETCH(QString, type);
        QFETCH(QString, message);
        QFETCH(QString, toast);
        QFETCH(QString, event);
        QFETCH(QString, errorProperty);
        ResetFixture f;
        // Seven characters with every other rule met: shown unmet, sent anyway.
        f.fill(u"111222"_s, u"Ab1!xyz"_s, u"Ab1!xyz"_s);
        QVERIFY(!f.controller.hasMinLength());
        f.confirmErrorType = type;
        f.confirmError = message;
        // An empty type selects the plain exception, whose text "socket closed" is then expected
        // in the event.
        f.confirmThrowsOther = type.isEmpty();
        QSignalSpy closed(&f.controller, &ForgotPasswordDialogController::closeRequested);

        TaskProbe<void> run(f.controller.runChangePassword());
        QVERIFY(run.done());
        // The request reaches the service even though the length rule is unmet: the rules inform
        // the user, and the service decides.
        QCOMPARE(f.confirmCalls().size(), 1);
        QCOMPARE(f.toasts.size(), 1);
        QCOMPARE(f.toasts.first().message, toast);
        QCOMPARE(f.toasts.first().type, ToastHub::Type::Error);
        const auto events = f.events(event);
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.first().value(u"email"_s).toString(), kEmail);
        // A missing property also reads as an empty string, so this line alone would accept an
        // event that carries an empty error. The next line tells the two apart.
        QCOMPARE(events.first().value(u"error"_s).toString(), errorProperty);
        QCOMPARE(events.first().contains(u"error"_s), !errorProperty.isEmpty());
        // The dialog stays open with its input; a refused code is typed
        // again from the first box, into empty boxes.
        QCOMPARE(closed.size(), 0);
        QVERIFY(!f.controller.isBusy());
        // A wrong code is the one failure here that empties the boxes. After the others, an
        // expired code included, 111222 is still there.
        const bool wrongCode = type == u"CodeMismatchException"_s;
        QCOMPARE(f.controller.code(), wrongCode ? QString() : u"111222"_s);
        if (wrongCode)
            QCOMPARE(f.controller.focusIndex(), 0);
        QCOMPARE(f.controller.newPassword(), u"Ab1!xyz"_s);
    }

    // Enter in a code box never skips a box: it goes to the first empty one,
    // and with all six digits in, on to the new password.
    void enterInACodeBox()
    {
        ResetFixture f;
        f.controller.start();
        QSignalSpy focus(&f.controller, &ForgotPasswordDialogController::focusRequested);
        QSignalSpy toPassword(&f.controller, &ForgotPasswordDialogController::passwordFocusRequested);
        f.controller.submitBox(0);
        QCOMPARE(focus.last().first().toInt(), 0);
        f.typeCode(u"12"_s);
        // Boxes 0 and 1 are filled, so Enter in box 4 goes back to box 2, the first gap, and not
        // on to box 5.
        f.controller.submitBox(4);
        QCOMPARE(focus.last().first().toInt(), 2);
        f.typeCode(u"123456"_s);
        // Typing the sixth digit does not move on to the password by itself; the Enter that
        // follows does.
        QVERIFY(toPassword.isEmpty());
        f.controller.submitBox(5);
        QCOMPARE(toPassword.size(), 1);
    }

    void resend()
    {
        ResetFixture f;
        f.controller.start();
        f.toasts.clear();

        // Calling resend() too early is simply ignored: the log still holds the one request from
        // start().
        f.controller.resend();
        QCOMPARE(f.identity->calls.size(), 1); // not before the countdown ends

        f.clock->advance(30000);
        QVERIFY(f.controller.canResend());
        // The type is left at the fixture's default. Unlike the first request, a failed resend
        // shows fixed wording instead of the service's message, and the dialog stays usable.
        f.resetError = u"Attempt limit exceeded"_s;
        f.controller.resend();
        QCOMPARE(f.identity->calls.size(), 2);
        QCOMPARE(f.toasts.size(), 1);
        QCOMPARE(f.toasts.first().message, u"Failed to resend code"_s);
        QCOMPARE(f.toasts.first().type, ToastHub::Type::Error);
        // A failed resend does not restart the countdown. A successful one does, as the next part
        // shows.
        QVERIFY(f.controller.canResend()); // try again at once
        QVERIFY(!f.controller.isBusy());

        f.resetError.clear();
        f.toasts.clear();
        f.controller.resend();
        QCOMPARE(f.identity->calls.size(), 3);
        QCOMPARE(f.toasts.size(), 1);
        QCOMPARE(f.toasts.first().message, u"Reset code resent"_s);
        QCOMPARE(f.events(u"auth_password_reset_code_resent"_s).size(), 1);
        QVERIFY(!f.controller.canResend());
        QCOMPARE(f.controller.resendLabel(), u"Resend in 30s"_s);
        // After 29 of the new 30 seconds a resend is still refused; the last second allows it.
        f.clock->advance(29000);
        QVERIFY(!f.controller.canResend());
        f.clock->advance(1000);
        QVERIFY(f.controller.canResend());
    }

    void closedDialogStopsCounting()
    {
        ResetFixture f;
        f.controller.start();
        f.clock->advance(5000);
        f.controller.stop();
        f.clock->advance(60000);
        // Five seconds were counted before stop(), which leaves 25. The minute after it changes
        // nothing, so the count never reaches zero and a resend stays refused.
        QCOMPARE(f.controller.resendCountdown(), 25);
        QVERIFY(!f.controller.canResend());
    }

    // The mouse wheel scrolls a dialog taller than its window, wherever the
    // pointer is over it, with the app's notice layer over every dialog.
    void theWheelScrollsTheDialog_data()
    {
        // Holds the object name of the item under the pointer. Text fields and code boxes are
        // included because an item that took the wheel for itself would keep the dialog from
        // scrolling.
        QTest::addColumn<QString>("over");
        QTest::newRow("title") << u"title"_s;
        QTest::newRow("a code box") << u"codeBox2"_s;
        QTest::newRow("password field") << u"newPasswordField"_s;
        QTest::newRow("confirmation field") << u"confirmPasswordField"_s;
    }
    void theWheelScrollsTheDialog()
    {
        QFETCH(QString, over);
        // The fixture's controller is not used here. The dialog has its own, and the fixture's
        // fake client answers the request it sends on opening.
        ResetFixture f;
        QTemporaryDir dir;
        QFile file(dir.filePath(u"Host.qml"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"(import QtQuick
import QtQuick.Controls
import Tovana.Design
import Tovana.SignIn

ApplicationWindow {
    width: 1280
    height: 460
    visible: true
    ForgotPasswordDialog {
        objectName: "dialog"
        email: "ana@example.com"
        Component.onCompleted: open()
    }
    // The app's toasts: a layer over every dialog.
    ToastLayer {
        parent: Overlay.overlay
        anchors.fill: parent
    }
}
)");
        // Closing writes out what is still buffered, so the QML engine reads a complete file.
        file.close();
        QmlLoadHelper helper;
        auto *root = helper.load(QUrl::fromLocalFile(file.fileName()));
        QVERIFY2(root, qPrintable(joined(helper.warnings())));
        auto *dialog = root->findChild<QObject *>(u"dialog"_s);
        QTRY_VERIFY(dialog->property("opened").toBool());
        auto *content = qvariant_cast<QQuickItem *>(dialog->property("contentItem"));
        auto *controller = qvariant_cast<ForgotPasswordDialogController *>(dialog->property("controller"));
        QVERIFY(content && controller);
        // Any password text shows the rules, which make the content taller. The next line waits
        // until it exceeds the view by more than 100, so a wheel step has room to scroll.
        controller->setNewPassword(u"abc"_s);
        QTRY_VERIFY(content->property("contentHeight").toReal() > content->height() + 100);
        // The column has placed the rules under the fields.
        auto *panel = itemByName(content, u"rulePanel"_s);
        // Positions are right once the column has been laid out. A point worked out earlier could
        // lie over another item.
        QTRY_VERIFY(panel && panel->y() > 100);
        // The notice that the code was sent is not what is scrolled here.
        AppToast::instance().clear();

        auto *target = itemByName(content, over);
        QVERIFY(target);
        // Aims at the middle of the width and at most 10 below the top edge: for an item 48 high
        // that is 10, for one 16 high it is 8. The point thus stays near the top of a tall item
        // that may run out of view.
        const QPointF at = target->mapToScene(QPointF(target->width() / 2, qMin(target->height() / 2, 10.0)));
        // Confirms that the point is inside the visible part of the dialog; otherwise a wheel turn
        // that scrolls nothing would say little about the item.
        QVERIFY(content->mapRectToScene(QRectF(QPointF(0, 0), content->size())).contains(at));
        // An angle of -120 is one notch of a common mouse wheel, turned down. The event goes to
        // the window, so Qt Quick picks the receiving item itself, with the toast layer in the way
        // as in the app.
        QWheelEvent wheel(at, helper.window()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QGuiApplication::sendEvent(helper.window(), &wheel);
        QTRY_VERIFY2(content->property("contentY").toReal() > 10, qPrintable(content->property("contentY").toString()));
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(joined(helper.warnings())));
    }

    // Either side can make the dialog compact: 380 wide is narrow although 820 high, and 800 by
    // 600 is low although wide enough. Sizes of 480 by 820 and 1280 by 800 get the regular layout.
    void loads_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("compact");
        QTest::newRow("regular") << 480 << 820 << false;
        QTest::newRow("narrow window") << 380 << 820 << true;
        QTest::newRow("smallest desktop window") << 800 << 600 << true;
        QTest::newRow("laptop window") << 1280 << 800 << false;
    }
    void loads()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, compact);
        ResetFixture f;
        QTemporaryDir dir;
        QFile file(dir.filePath(u"Host.qml"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(uR"(import QtQuick
import Tovana.SignIn

Window {
    width: %1
    height: %2
    visible: true
    color: "#101014"
    ForgotPasswordDialog {
        objectName: "dialog"
        email: "ana@example.com"
        Component.onCompleted: open()
    }
}
)"_s.arg(width)
                       .arg(height)
                       .toUtf8());
        file.close();

        QmlLoadHelper helper;
        auto *root = helper.load(QUrl::fromLocalFile(file.fileName()), {},
                                 u"signin_forgot_password_%1x%2"_s.arg(width).arg(height));
        QVERIFY2(root, qPrintable(joined(helper.warnings())));
        auto *dialog = root->findChild<QObject *>(u"dialog"_s);
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(dialog->property("compact").toBool(), compact);
        // One request shows that opening the QML dialog starts its controller, and does so once.
        QCOMPARE(f.identity->calls, QStringList{u"resetPassword:ana@example.com"_s});

        auto *content = qvariant_cast<QQuickItem *>(dialog->property("contentItem"));
        QVERIFY(content);
        auto *button = content->findChild<QQuickItem *>(u"changePasswordButton"_s);
        QVERIFY(button);
        QCOMPARE(button->property("size").toInt(), compact ? 1 : 2);
        QCOMPARE(button->property("isDisabled").toBool(), true);
        // The main button shows without scrolling the dialog.
        QVERIFY2(
            button->mapToItem(content, QPointF(0, button->height())).y() <= content->height(),
            qPrintable(
                u"%1 > %2"_s.arg(button->mapToItem(content, QPointF(0, button->height())).y()).arg(content->height())));
        auto *panel = content->findChild<QQuickItem *>(u"rulePanel"_s);
        QVERIFY(panel);
        QVERIFY(!panel->isVisible());
        auto *box0 = itemByName(content, u"codeBox0"_s);
        QVERIFY(box0);
        // The controller merely asks for focus on the first box; this checks that the QML side
        // acts on it. It is polled because focus may arrive after the dialog has opened.
        QTRY_VERIFY(box0->hasActiveFocus());
        {
            const auto outside = textsOutsideFaces(helper.window()->contentItem(), FrameSetup::loadFonts());
            QVERIFY2(outside.isEmpty(), qPrintable(outside.join(u'\n')));
        }

        auto *controller = qvariant_cast<ForgotPasswordDialogController *>(dialog->property("controller"));
        QVERIFY(controller);
        controller->setNewPassword(u"abc"_s);
        QTRY_VERIFY(panel->isVisible());
        {
            // With the rules shown the dialog stays inside the window, and
            // scrolling its content to the end brings the last rule and the
            // main button into view.
            auto *popupItem = content->parentItem();
            QVERIFY(popupItem);
            const QRectF window(QPointF(0, 0), QSizeF(helper.window()->size()));
            // Showing the rules makes the dialog grow, so its place is polled until the new size
            // has settled inside the window.
            QTRY_VERIFY2(
                window.contains(popupItem->mapRectToScene(QRectF(QPointF(0, 0), popupItem->size()))),
                qPrintable(u"dialog %1 high in a window %2 high"_s.arg(popupItem->height()).arg(window.height())));
            // The end of the content is its height minus the visible height: 700 in a view of 500
            // gives 200. When everything fits, the difference is zero or less and the maximum
            // keeps the position at 0.
            content->setProperty("contentY",
                                 qMax(0.0, content->property("contentHeight").toReal() - content->height()));
            const QRectF shown = content->mapRectToScene(QRectF(QPointF(0, 0), content->size()));
            auto *lastRule = itemByName(content, u"rule4"_s);
            QVERIFY(lastRule);
            // Each item has to lie within both the scrolled view and the window, because being
            // inside one does not imply the other. The places are read after scrolling, in scene
            // coordinates.
            for (auto *item : {lastRule, button}) {
                const QRectF place = item->mapRectToScene(QRectF(QPointF(0, 0), item->size()));
                QVERIFY2(shown.contains(place) && window.contains(place),
                         qPrintable(u"%1 at %2..%3, shown %4..%5"_s.arg(item->objectName())
                                        .arg(place.top())
                                        .arg(place.bottom())
                                        .arg(shown.top())
                                        .arg(shown.bottom())));
            }
            content->setProperty("contentY", 0);
        }
        controller->setNewPassword(QString());
        QTRY_VERIFY(!panel->isVisible());

        // The sixth digit enables the button at once.
        for (int i = 0; i < 5; ++i)
            controller->setBoxText(i, u"1"_s);
        // Five digits are not enough. Both passwords are empty at this point, so the button
        // follows the code alone; missing passwords are reported when the change is attempted.
        QCOMPARE(button->property("isDisabled").toBool(), true);
        controller->setBoxText(5, u"1"_s);
        QCOMPARE(button->property("isDisabled").toBool(), false);

        // Enter in the confirmation changes the password, as the button does.
        controller->setNewPassword(u"Secret1!"_s);
        controller->setConfirmPassword(u"Secret1!"_s);
        auto *confirmField = itemByName(content, u"confirmPasswordField"_s);
        QVERIFY(confirmField);
        // The editor inside the field takes the focus, not the field itself, so the wait below
        // looks for a focused descendant. A key sent earlier would go to whichever item had the
        // focus before.
        QVERIFY(QMetaObject::invokeMethod(confirmField, "forceEditorFocus"));
        QTRY_VERIFY(helper.window()->activeFocusItem()
                    && confirmField->isAncestorOf(helper.window()->activeFocusItem()));
        QTest::keyClick(helper.window(), Qt::Key_Return);
        QTRY_COMPARE(f.confirmCalls().size(), 1);
        // The dialog closes because the fake client accepted the change. The same dialog and
        // controller are then opened again, so the pointers taken above are still good.
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QVERIFY(QMetaObject::invokeMethod(dialog, "open"));
        QTRY_VERIFY(dialog->property("opened").toBool());
        for (int i = 0; i < 6; ++i)
            controller->setBoxText(i, u"1"_s);

        // Escape from a code box closes it as its close button does.
        box0->forceActiveFocus();
        QTest::keyClick(helper.window(), Qt::Key_Escape);
        QTRY_VERIFY(!dialog->property("visible").toBool());
        // The controller has to learn of the closing as well as the popup, or the two would
        // disagree about whether the dialog is open.
        QVERIFY(!controller->isOpen());
        // Hiding a dialog that is already closed must change nothing on either side.
        dialog->setProperty("visible", false);
        QTRY_VERIFY(!dialog->property("opened").toBool());
        QVERIFY(!controller->isOpen());

        // Checked last, so warnings from the key presses and the second opening count as well as
        // those from loading.
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(joined(helper.warnings())));
    }
};

// The last tests open windows, so this needs the GUI application that QTEST_MAIN creates.
QTEST_MAIN(TestForgotPasswordDialog)
#include "tst_forgot_password_dialog.moc"
