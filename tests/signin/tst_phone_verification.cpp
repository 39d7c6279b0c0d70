#include "task_probe.h"
#include "tst_post_auth_gate_fixture.h"

#include "qml_load_helper.h"

#include <QKeyEvent>

#include "design/frame_setup.h"
#include "signin/country_catalog.h"
#include "signin/phone_verification_controller.h"
#include "signin/phone_verification_service.h"

#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

using namespace tovana;
using namespace tovana::test;
using namespace Qt::StringLiterals;

namespace {

const QString kSendPath = u"/phone/send-verification-code"_s;
const QString kVerifyPath = u"/phone/verify-code"_s;

struct PhoneFixture : GateFixture
{
    // Starts from a signed-in user whose number is not verified yet. Clearing verifiedPhones also
    // gives meaning to a later check that the user is in it: only the run under test can have put
    // the entry there.
    PhoneFixture()
    {
        signIn();
        signin().verifiedPhones.clear();
        // The callback captures this and records each call, so the size of verifiedBy tells how
        // often the screen reported success.
        screen.setup(backend->demo().userId, backend->demoToken(),
                     [this](PhoneVerificationController *s) { verifiedBy.append(s); });
    }
    // Sends a number and waits until the controller is idle again. It does not suit a number that
    // is verified automatically, since busy() stays true there and the wait would time out.
    void sendNumber(const QString &text)
    {
        screen.setPhoneText(text);
        screen.sendVerificationCode();
        QTRY_VERIFY(!screen.busy());
    }
    // Enters one character per box, as a user would; with six digits the last one starts the
    // verification by itself.
    void typeCode(const QString &code)
    {
        for (int i = 0; i < code.size(); ++i)
            screen.codeBoxEdited(i, code.mid(i, 1));
    }
    [[nodiscard]] int requests(const QString &path) { return int(backend.http().requestsTo(path).size()); }

    // Declared before the controller, so the guard is in place when the controller is built and is
    // still there when it is destroyed.
    ManualClockGuard clock;
    PhoneVerificationController screen;
    QList<PhoneVerificationController *> verifiedBy;
};

} // namespace

class TestPhoneVerification : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The app loads its faces before any screen; so does the test.
    void initTestCase() { QVERIFY(!FrameSetup::loadFonts().isEmpty()); }

    void sendOutcomes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("success");
        QTest::addColumn<bool>("autoVerified");
        QTest::addColumn<QString>("error");
        QTest::newRow("sent") << 200 << QByteArray(R"({"success":true})") << true << false << QString();
        // There is no success field in this body; auto_verified alone makes the result a success.
        QTest::newRow("auto verified") << 200 << QByteArray(R"({"auto_verified":true})") << true << true << QString();
        // For a 400 the server's own text is shown, and the fixed text of the next row steps in
        // only when there is none.
        QTest::newRow("400 with error") << 400 << QByteArray(R"({"error":"Bad number"})") << false << false
                                        << u"Bad number"_s;
        QTest::newRow("400 bare") << 400 << QByteArray("{}") << false << false << u"Invalid phone number"_s;
        // This error_code has a fixed text that replaces the server's "x"; a 409 without the code
        // shows the server's text, as the next row checks.
        QTest::newRow("409 taken") << 409 << QByteArray(R"({"error_code":"PHONE_ALREADY_EXISTS","error":"x"})") << false
                                   << false
                                   << u"This phone number is already associated with another account. Please use a "
                                      "different number or sign in with your existing account."_s;
        QTest::newRow("409 other") << 409 << QByteArray(R"({"error":"In use elsewhere"})") << false << false
                                   << u"In use elsewhere"_s;
        QTest::newRow("409 bare") << 409 << QByteArray("{}") << false << false << u"Phone number already in use"_s;
        QTest::newRow("429") << 429 << QByteArray("{}") << false << false
                             << u"Too many attempts. Please wait before trying again."_s;
        QTest::newRow("500") << 500 << QByteArray("<html>") << false << false
                             << u"Failed to send verification code. Please try again."_s;
        // A 200 whose body can't be read is reported in the same words as a lost connection, not
        // as a sent code.
        QTest::newRow("200 unreadable") << 200 << QByteArray("<html>") << false << false
                                        << u"Network error. Please check your connection."_s;
    }
    void sendOutcomes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, success);
        QFETCH(bool, autoVerified);
        QFETCH(QString, error);
        PhoneFixture f;
        f.backend.http().script("POST", kSendPath, standin::Response::text(body, status, "application/json"));
        PhoneVerificationService service;
        // Calls the service directly, so the fixture's controller stays out of it and only the
        // mapping from reply to result is tested.
        TaskProbe<SendCodeResult> send(
            service.sendVerificationCode(f.backend->demoToken(), u"+14155550123"_s, f.backend->demo().userId));
        QVERIFY(send.wait(10000));
        QCOMPARE(send.result().success, success);
        QCOMPARE(send.result().autoVerified, autoVerified);
        // A missing error becomes empty text here, which is how the success rows state that they
        // expect none.
        QCOMPARE(send.result().error.value_or(QString()), error);
        const auto request = f.backend.http().requestsTo(kSendPath).constFirst();
        QCOMPARE(request.jsonBody(),
                 (QJsonObject{{u"phone_number"_s, u"+14155550123"_s}, {u"user_id"_s, f.backend->demo().userId}}));
        QVERIFY(QString::fromUtf8(request.header("Authorization")).startsWith(u"Bearer "_s));
    }

    void verifyOutcomes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error"); // empty: success
        QTest::newRow("ok") << 200 << QByteArray("{}") << QString();
        QTest::newRow("400 with error") << 400 << QByteArray(R"({"error":"Wrong code"})") << u"Wrong code"_s;
        QTest::newRow("400 bare") << 400 << QByteArray("{}") << u"Invalid verification code"_s;
        // An expired code has its own status, 410, and a text that tells the user to request a new
        // one.
        QTest::newRow("410") << 410 << QByteArray("{}")
                             << u"Verification code has expired. Please request a new one."_s;
        QTest::newRow("503") << 503 << QByteArray("{}") << u"Verification failed. Please try again."_s;
        // A status of -1 is no HTTP status; it marks the row in which the connection is dropped
        // without a reply.
        QTest::newRow("dropped") << -1 << QByteArray() << u"Network error. Please check your connection."_s;
    }
    void verifyOutcomes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        PhoneFixture f;
        if (status < 0) {
            standin::Response drop;
            drop.drop = true;
            f.backend.http().script("POST", kVerifyPath, drop, 2);
        } else {
            f.backend.http().script("POST", kVerifyPath, standin::Response::text(body, status, "application/json"));
        }
        PhoneVerificationService service;
        TaskProbe<VerifyCodeResult> verify(
            service.verifyCode(f.backend->demoToken(), u"123456"_s, u"+14155550123"_s, f.backend->demo().userId));
        QVERIFY(verify.wait(10000));
        // The error column also carries the expected success flag: empty text means the code was
        // accepted.
        QCOMPARE(verify.result().success, error.isEmpty());
        QCOMPARE(verify.result().error.value_or(QString()), error);
    }

    void statusIsAskedForTheEncodedUser()
    {
        PhoneFixture f;
        QStringList paths;
        // The route hands over the decoded id. Were the id put into the path as it is, the "?" in
        // "a b?c" would begin the query and cut the id short.
        f.backend.http().route("GET", u"/user/{id}/phone-verification-status"_s, [&](const standin::Request &r) {
            paths.append(r.params.value(u"id"_s));
            return standin::Response::json(QJsonObject{{u"phone_verified"_s, true}});
        });
        PhoneVerificationService service;
        TaskProbe<PhoneVerificationStatus> status(
            service.checkPhoneVerificationStatus(f.backend->demoToken(), u"a b?c"_s));
        QVERIFY(status.wait(10000));
        QVERIFY(status.result().phoneVerified);
        // Comparing the whole list also proves that exactly one request was made.
        QCOMPARE(paths, QStringList{u"a b?c"_s});
    }

    void numberEntryChecks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        // Blanks alone count as an empty field, so they get the request to enter a number and not
        // the message about an invalid one.
        QTest::newRow("empty") << u"   "_s << u"Please enter your phone number"_s;
        QTest::newRow("not a number") << u"12"_s << u"Please enter a valid phone number"_s;
        QTest::newRow("letters") << u"call me"_s << u"Please enter a valid phone number"_s;
    }
    void numberEntryChecks()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        PhoneFixture f;
        f.screen.setPhoneText(text);
        f.screen.sendVerificationCode();
        // The text is read straight after the call, without waiting: these checks run before
        // anything is sent.
        QCOMPARE(f.screen.errorText(), error);
        QVERIFY(!f.screen.busy());
        // Gives a request that was wrongly queued the chance to go out before the count is taken.
        pumpIdle();
        QCOMPARE(f.requests(kSendPath), 0);
    }

    void countryPickerAndParsing()
    {
        QVERIFY(CountryCatalog::all().size() > 200);
        QCOMPARE(CountryCatalog::dialCodeFor(u"GB"_s), u"+44"_s);
        // The leading 0 is only for calls within the country, so it is dropped behind the dial
        // code: 020 7946 0958 becomes +44 20 7946 0958.
        const auto parsed = CountryCatalog::parse(u"020 7946 0958"_s, u"GB"_s);
        QCOMPARE(parsed.international, u"+442079460958"_s);
        QCOMPARE(parsed.isoCode, u"GB"_s);
        PhoneFixture f;
        QCOMPARE(f.screen.countryCode(), u"US"_s);
        f.screen.selectCountry(u"GB"_s);
        f.screen.setPhoneText(u"07700 900123"_s);
        QCOMPARE(f.screen.dialCode(), u"+44"_s);
        QCOMPARE(f.screen.internationalNumber(), u"+447700900123"_s);
        // A number typed with its own country code wins over the picker.
        f.screen.setPhoneText(u"+1 415 555 0123"_s);
        QCOMPARE(f.screen.internationalNumber(), u"+14155550123"_s);
        // The picker follows the typed number, here from GB back to US.
        QCOMPARE(f.screen.countryCode(), u"US"_s);
    }

    // The field groups digits as the country writes them while they are
    // typed; what is sent does not change with the grouping.
    void numberIsGroupedAsTyped_data()
    {
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        // A partial number is grouped by the digits there are: five give 415-55, and the
        // parentheses appear once all ten are in.
        QTest::newRow("US partial") << u"US"_s << u"41555"_s << u"415-55"_s;
        QTest::newRow("US whole") << u"US"_s << u"4155550123"_s << u"(415) 555-0123"_s;
        // The text going in is already grouped and has one digit too many. Eleven digits fit no US
        // pattern, so the old grouping is removed and not stretched.
        QTest::newRow("US regrouped") << u"US"_s << u"(415) 555-01234"_s << u"41555501234"_s;
        QTest::newRow("GB mobile") << u"GB"_s << u"07700900123"_s << u"07700 900123"_s;
        QTest::newRow("DE") << u"DE"_s << u"030123456"_s << u"030 123456"_s;
        // The leading + makes the number's own country decide the grouping, although US is picked.
        QTest::newRow("own country code") << u"US"_s << u"+442079460958"_s << u"+44 20 7946 0958"_s;
        // A lone plus has to survive, or a number with its country code could not be typed from
        // the start.
        QTest::newRow("lone plus") << u"US"_s << u"+"_s << u"+"_s;
        QTest::newRow("letters kept") << u"US"_s << u"call me"_s << u"call me"_s;
        QTest::newRow("empty") << u"US"_s << QString() << QString();
    }
    void numberIsGroupedAsTyped()
    {
        QFETCH(QString, country);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        PhoneFixture f;
        f.screen.selectCountry(country);
        // Parsed from the text as typed, so the comparison below shows that regrouping the field
        // has not altered the number.
        const auto before = CountryCatalog::parse(typed, country).international;
        f.screen.setPhoneText(typed);
        QCOMPARE(f.screen.phoneText(), shown);
        QCOMPARE(f.screen.internationalNumber(), before);
    }

    void sendingMovesToTheCodeStep()
    {
        PhoneFixture f;
        QSignalSpy focus(&f.screen, &PhoneVerificationController::focusRequested);
        f.sendNumber(u"415-555-0123"_s);
        QCOMPARE(f.screen.step(), int(PhoneVerificationController::EnterCode));
        QCOMPARE(f.screen.numberSent(), u"+14155550123"_s);
        QCOMPARE(f.screen.subtitle(), u"Enter the 6-digit code sent to\n+1 415-555-0123"_s);
        QCOMPARE(f.screen.mainButtonText(), u"Verify"_s);
        // The manual clock stands still while the reply is awaited, so the countdown reads exactly
        // 30 however long that took.
        QCOMPARE(f.screen.resendText(), u"Resend in 30s"_s);
        // The signal carries the name of the target first and the box index second; the later
        // tests read only the index.
        QCOMPARE(focus.constLast().at(0).toString(), u"code"_s);
        QCOMPARE(focus.constLast().at(1).toInt(), 0);
        QCOMPARE(f.shell.events(u"phone_verification_code_sent"_s).constFirst().value(u"country_code"_s).toString(),
                 u"US"_s);
    }

    void autoVerifiedNumberSkipsTheCode()
    {
        PhoneFixture f;
        f.screen.setPhoneText(u"+1 555 000 1234"_s);
        // Called directly and not through sendNumber(), which would wait in vain for busy() to
        // drop.
        f.screen.sendVerificationCode();
        QTRY_COMPARE(f.verifiedBy.size(), 1);
        QCOMPARE(f.verifiedBy.constFirst(), &f.screen);
        QCOMPARE(f.screen.step(), int(PhoneVerificationController::EnterPhone));
        // The controller stays busy and on the number step after success: it has handed over to
        // the callback, and the screen takes no further input.
        QVERIFY(f.screen.busy());
        QCOMPARE(Preferences::instance().getBool(u"phone_verified"_s), true);
        QCOMPARE(f.stored(u"verified_phone_number"_s), u"+15550001234"_s);
        QCOMPARE(f.shell.events(u"phone_verification_auto_verified"_s).size(), 1);
    }

    void codeBoxRules_data()
    {
        QTest::addColumn<int>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<bool>("verifies");
        // Six empty strings, one for each box, not a list holding a 6.
        const QStringList empty(6);
        // A pasted code fills the boxes from the first one, even when it is dropped into box 2,
        // and anything but digits is skipped: "12-3 456" becomes 123456.
        QTest::newRow("paste with dash and space")
            << 2 << u"12-3 456"_s << QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s} << true;
        // Only the first six digits are used: 98765432 gives 987654.
        QTest::newRow("paste of eight digits")
            << 0 << u"98765432"_s << QStringList{u"9"_s, u"8"_s, u"7"_s, u"6"_s, u"5"_s, u"4"_s} << true;
        // Three digits are neither a single keystroke nor a whole code, so the paste is ignored
        // and box 1 stays empty too.
        QTest::newRow("paste of three digits") << 1 << u"123"_s << empty << false;
        QTest::newRow("one digit") << 0 << u"7"_s << QStringList{u"7"_s, {}, {}, {}, {}, {}} << false;
    }
    void codeBoxRules()
    {
        QFETCH(int, box);
        QFETCH(QString, text);
        QFETCH(QStringList, codes);
        QFETCH(bool, verifies);
        PhoneFixture f;
        f.sendNumber(u"4155550123"_s);
        QSignalSpy focus(&f.screen, &PhoneVerificationController::focusRequested);
        f.screen.codeBoxEdited(box, text);
        // Must be read before the event loop turns: the code from a row may well be refused, and a
        // refusal empties the boxes.
        QCOMPARE(f.screen.codes(), codes);
        QTRY_VERIFY(!f.screen.busy());
        QCOMPARE(f.requests(kVerifyPath), verifies ? 1 : 0);
        // Looks at the first request for focus, not the last, because a refused code sends the
        // focus back to box 0 afterwards.
        if (verifies)
            QCOMPARE(focus.constFirst().at(1).toInt(), 5);
    }

    void typingMovesFocusAndTheSixthDigitVerifies()
    {
        PhoneFixture f;
        f.sendNumber(u"4155550123"_s);
        const auto code = f.signin().lastCodeFor(u"+14155550123"_s);
        QSignalSpy focus(&f.screen, &PhoneVerificationController::focusRequested);
        // Stops one digit short, so nothing is verified yet. Each digit asks for the box after it,
        // and the fifth, in box 4, asks for box 5.
        for (int i = 0; i < 5; ++i)
            f.screen.codeBoxEdited(i, code.mid(i, 1));
        QCOMPARE(focus.size(), 5);
        QCOMPARE(focus.at(4).at(1).toInt(), 5);
        // Emptying a box steps back; the first box stays put.
        f.screen.codeBoxEdited(4, QString());
        QCOMPARE(focus.constLast().at(1).toInt(), 3);
        f.screen.codeBoxEdited(0, QString());
        // Still the 3 from the step before: emptying box 0 asked for no new focus.
        QCOMPARE(focus.constLast().at(1).toInt(), 3);
        f.screen.codeBoxEdited(0, code.mid(0, 1));
        f.screen.codeBoxEdited(4, code.mid(4, 1));
        // Boxes 0 to 4 are filled again, but box 5 is empty, so there must be no request so far.
        QCOMPARE(f.requests(kVerifyPath), 0);
        f.screen.codeBoxEdited(5, code.mid(5, 1));
        QTRY_COMPARE(f.verifiedBy.size(), 1);
        QCOMPARE(f.requests(kVerifyPath), 1);
        QCOMPARE(f.stored(u"verified_phone_number"_s), u"+14155550123"_s);
        QCOMPARE(f.shell.events(u"phone_verification_success"_s).size(), 1);
        QVERIFY(f.signin().verifiedPhones.contains(f.backend->demo().userId));
    }

    void failedCodeEmptiesTheBoxes_data()
    {
        QTest::addColumn<bool>("expired");
        QTest::addColumn<QString>("error");
        QTest::newRow("wrong code") << false << u"Invalid verification code"_s;
        QTest::newRow("expired") << true << u"Verification code has expired. Please request a new one."_s;
    }
    void failedCodeEmptiesTheBoxes()
    {
        QFETCH(bool, expired);
        QFETCH(QString, error);
        PhoneFixture f;
        f.sendNumber(u"4155550123"_s);
        auto code = f.signin().lastCodeFor(u"+14155550123"_s);
        // The expired row types the right code, so its age alone causes the refusal. The other row
        // needs a code that is sure to be wrong: 000000, or 111111 if 000000 happens to be the
        // issued one.
        if (expired)
            f.signin().expireCodes();
        else
            code = code == u"000000"_s ? u"111111"_s : u"000000"_s;
        QSignalSpy focus(&f.screen, &PhoneVerificationController::focusRequested);
        f.typeCode(code);
        QTRY_VERIFY(!f.screen.busy());
        QCOMPARE(f.screen.errorText(), error);
        // Boxes and focus are reset together, so the user can type the next attempt from box 0 at
        // once.
        QCOMPARE(f.screen.codes(), QStringList(6));
        QCOMPARE(focus.constLast().at(1).toInt(), 0);
        QCOMPARE(f.shell.events(u"phone_verification_failed"_s).constFirst().value(u"error"_s).toString(), error);
        QVERIFY(f.verifiedBy.isEmpty());
        // "Verify" with the emptied boxes asks for the code.
        f.screen.verifyCode();
        QCOMPARE(f.screen.errorText(), u"Please enter the 6-digit code"_s);
    }

    void resendCountdown()
    {
        PhoneFixture f;
        f.sendNumber(u"4155550123"_s);
        QVERIFY(!f.screen.canResend());
        // Asking during the countdown is ignored; the count stays at the one request of the first
        // send.
        f.screen.resendCode();
        QCOMPARE(f.requests(kSendPath), 1);
        f.clock->advance(1000);
        QCOMPARE(f.screen.resendText(), u"Resend in 29s"_s);
        // Together with the second above this makes the full 30 seconds, at which point resending
        // opens.
        f.clock->advance(29'000);
        QVERIFY(f.screen.canResend());
        QCOMPARE(f.screen.resendText(), u"Resend code"_s);
        f.screen.resendCode();
        QTRY_COMPARE(f.requests(kSendPath), 2);
        QTRY_VERIFY(!f.screen.busy());
        QCOMPARE(f.screen.resendText(), u"Resend in 30s"_s);
        // The new countdown must really run, not just show 30: one second takes off exactly one.
        f.clock->advance(1000);
        QCOMPARE(f.screen.resendText(), u"Resend in 29s"_s);
    }

    void changingTheNumberRestartsTheCountdown()
    {
        PhoneFixture f;
        f.sendNumber(u"4155550123"_s);
        f.clock->advance(18'000);
        // 30 minus the 18 seconds that have passed.
        QCOMPARE(f.screen.resendCountdown(), 12);
        f.screen.codeBoxEdited(0, u"4"_s);
        // Going back drops the digit just entered but keeps the number, in its grouped form, ready
        // to be corrected.
        f.screen.goBackToPhoneEntry();
        QCOMPARE(f.screen.step(), int(PhoneVerificationController::EnterPhone));
        QCOMPARE(f.screen.codes(), QStringList(6));
        QCOMPARE(f.screen.phoneText(), u"(415) 555-0123"_s);
        // The countdown goes on meanwhile.
        f.clock->advance(1000);
        QCOMPARE(f.screen.resendCountdown(), 11);
        // 11 seconds are left, yet this send goes through: the countdown holds back resendCode(),
        // not sending from the number step.
        f.sendNumber(u"4155550124"_s);
        QCOMPARE(f.screen.resendCountdown(), 30);
        QCOMPARE(f.screen.numberSent(), u"+14155550124"_s);
    }

    void backWithoutAnActionClosesTheScreen()
    {
        PhoneFixture f;
        QSignalSpy close(&f.screen, &PhoneVerificationController::closeRequested);
        // The fixture's setup() passes only the verified callback, so back() has no action to run
        // and asks the screen to close.
        f.screen.back();
        QCOMPARE(close.size(), 1);
    }

    void screenLoadsWithoutWarnings_data()
    {
        QTest::addColumn<bool>("codeStep");
        QTest::newRow("number") << false;
        QTest::newRow("code") << true;
    }
    void screenLoadsWithoutWarnings()
    {
        QFETCH(bool, codeStep);
        // Uses GateFixture and not PhoneFixture, because open() makes the controller here. The
        // verified phones are therefore cleared again, and the clock guard is set up before open()
        // is called.
        GateFixture f;
        f.signIn();
        f.signin().verifiedPhones.clear();
        ManualClockGuard clock;
        PhoneVerificationController::open(f.backend->demo().userId, f.backend->demoToken(), {}, {});
        // The QML screen gets no controller pointer, only this session text, and offers the
        // matching controller through its property.
        const auto session = f.topArguments().value(u"session"_s).toString();
        QmlLoadHelper helper;
        auto *root = helper.loadType(u"Tovana.SignIn"_s, u"PhoneVerificationScreen"_s,
                                     {{u"session"_s, session}, {u"width"_s, 1024}, {u"height"_s, 720}},
                                     codeStep ? u"signin_phone_code"_s : u"signin_phone_number"_s);
        QVERIFY2(root, qPrintable(helper.warnings().join(u'\n')));
        auto *controller = root->property("controller").value<PhoneVerificationController *>();
        QVERIFY(controller);
        {
            // Runs before the code step is reached, so both rows check the texts of the number
            // step here.
            const auto outside = textsOutsideFaces(helper.window()->contentItem(), FrameSetup::loadFonts());
            QVERIFY2(outside.isEmpty(), qPrintable(outside.join(u'\n')));
        }
        if (codeStep) {
            controller->setPhoneText(u"4155550123"_s);
            controller->sendVerificationCode();
            QTRY_COMPARE(controller->step(), int(PhoneVerificationController::EnterCode));
            // Typing into the boxes goes through the controller's rules.
            auto *first = itemByName(qobject_cast<QQuickItem *>(root), u"codeBox0"_s);
            auto *second = itemByName(qobject_cast<QQuickItem *>(root), u"codeBox1"_s);
            QVERIFY(first && second);
            // Keys go to whichever item has the focus, so the test has to wait until the first box
            // has it before typing.
            QTRY_VERIFY(first->hasActiveFocus());
            QTest::keyClick(helper.window(), Qt::Key_4);
            QCOMPARE(controller->codes().constFirst(), u"4"_s);
            QTRY_VERIFY(second->hasActiveFocus());
            QTest::keyClick(helper.window(), Qt::Key_X);
            QCOMPARE(controller->codes().at(1), QString());
            // The controller refuses the letter at once, but the box may need a moment to drop the
            // X it shows, hence the wait.
            QTRY_COMPARE(second->property("text").toString(), QString());
            // Digits typed in a quick row, with no event loop turn between
            // them, each land in the next box.
            for (const auto &[key, text] : {std::pair{Qt::Key_2, u"2"_s}, {Qt::Key_3, u"3"_s}, {Qt::Key_4, u"4"_s}}) {
                // postEvent() takes ownership of the event, so it must be created with new and not
                // deleted here.
                QCoreApplication::postEvent(helper.window(),
                                            new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
                QCoreApplication::postEvent(helper.window(),
                                            new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
            }
            // Delivers the six queued presses and releases in one go. The focus has to move within
            // each key press, or the next digit would land in the same box.
            QCoreApplication::sendPostedEvents(helper.window());
            // The first 4 is from the earlier click; 2, 3 and 4 went into boxes 1 to 3, the
            // refused X having left box 1 empty. The fifth entry is still empty.
            QCOMPARE(controller->codes().mid(0, 5), (QStringList{u"4"_s, u"2"_s, u"3"_s, u"4"_s, QString()}));
            QVERIFY(itemByName(qobject_cast<QQuickItem *>(root), u"codeBox4"_s)->hasActiveFocus());
            // Leaves time for warnings that come late, so the check below sees those from typing
            // as well as those from loading.
            QTest::qWait(50);
        }
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(helper.warnings().join(u'\n')));
    }
};

// Windows and key focus need a GUI application, so the guiless main would not do here.
QTEST_MAIN(TestPhoneVerification)
#include "tst_phone_verification.moc"
