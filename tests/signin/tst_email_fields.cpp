// The e-mail flow's fields: validators, password rules, domain chips, the
// texts of each mode and the form's validation per mode.
#include "signin/auth_mode.h"
#include "signin/email_domain_suggestions.h"
#include "signin/field_validators.h"
#include "signin/password_rules.h"
#include "signin/unified_auth_flow_state.h"

#include "test_backend.h"
#include "test_services.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovana;

// Lets the mode be stored in and read from a QVariant, which is how QSignalSpy hands over signal
// arguments. The macro belongs at global scope, hence the qualified name.
Q_DECLARE_METATYPE(tovana::AuthMode)

class TestEmailFields : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // An empty message means the address is accepted. The rows fix the limits: a top level of two
    // to four letters, ASCII letters only, no plus sign, and no trimming of blanks at either end.
    void emailValidator_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        const auto invalid = u"Please enter a valid email address"_s;
        QTest::newRow("empty") << QString() << u"Please enter your email"_s;
        QTest::newRow("plain") << u"ada@example.com"_s << QString();
        QTest::newRow("dots and dashes") << u"a.b-c_d@mail-host.example.org"_s << QString();
        QTest::newRow("two-letter top level") << u"ada@example.io"_s << QString();
        QTest::newRow("four-letter top level") << u"ada@example.info"_s << QString();
        QTest::newRow("one-letter top level") << u"ada@example.c"_s << invalid;
        QTest::newRow("five-letter top level") << u"ada@example.email"_s << invalid;
        QTest::newRow("leading blank") << u" ada@example.com"_s << invalid;
        QTest::newRow("trailing blank") << u"ada@example.com "_s << invalid;
        QTest::newRow("no at") << u"ada.example.com"_s << invalid;
        QTest::newRow("no domain dot") << u"ada@localhost"_s << invalid;
        QTest::newRow("non-ascii letter") << u"zo\u00eb@example.com"_s << invalid;
        QTest::newRow("plus sign") << u"ada+x@example.com"_s << invalid;
    }
    void emailValidator()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        // The null text of the first row is passed as a missing value; the other rows pass their
        // text. A result without a message becomes an empty string for the comparison.
        const auto result = FieldValidators::validateEmail(text.isNull() ? std::nullopt : std::optional(text));
        QCOMPARE(result.value_or(QString()), message);
    }

    // Each password is judged twice: password mode only asks for some text, while sign-up also
    // asks for eight characters. Seven and eight characters mark the boundary.
    void passwordAndNameValidators_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("inPasswordMode");
        QTest::addColumn<QString>("inSignupMode");
        const auto empty = u"Please enter your password"_s;
        const auto shortText = u"Password must be at least 8 characters"_s;
        QTest::newRow("empty") << QString() << empty << empty;
        QTest::newRow("three characters") << u"abc"_s << QString() << shortText;
        QTest::newRow("seven characters") << u"abcdefg"_s << QString() << shortText;
        QTest::newRow("eight characters") << u"abcdefgh"_s << QString() << QString();
    }
    void passwordAndNameValidators()
    {
        QFETCH(QString, password);
        QFETCH(QString, inPasswordMode);
        QFETCH(QString, inSignupMode);
        QCOMPARE(FieldValidators::validatePassword(password, AuthMode::password).value_or(QString()), inPasswordMode);
        QCOMPARE(FieldValidators::validatePassword(password, AuthMode::signup).value_or(QString()), inSignupMode);

        // The name checks do not depend on the row and simply repeat with each one. Blanks alone
        // count as missing, whereas blanks around a name are accepted.
        QCOMPARE(FieldValidators::validateName(std::nullopt).value_or(QString()), u"Required"_s);
        QCOMPARE(FieldValidators::validateName(u"   "_s).value_or(QString()), u"Required"_s);
        QVERIFY(!FieldValidators::validateName(u" Ada "_s));
    }

    void passwordRules_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QList<bool>>("flags"); // length, upper, lower, digit, special
        QTest::newRow("empty") << QString() << QList<bool>{false, false, false, false, false};
        QTest::newRow("all five") << u"Abcdefg1!"_s << QList<bool>{true, true, true, true, true};
        QTest::newRow("eight lower-case") << u"abcdefgh"_s << QList<bool>{true, false, true, false, false};
        // Two characters: the letter meets the lower-case rule and the quote the special one,
        // while the length rule stays unmet.
        QTest::newRow("double quote counts") << u"a\""_s << QList<bool>{false, false, true, false, true};
        QTest::newRow("brace and pipe") << u"{|}"_s << QList<bool>{false, false, false, false, true};
        // Seven characters, so the length rule fails as well and no flag at all is set.
        QTest::newRow("dash is not special") << u"-_=+;'/"_s << QList<bool>{false, false, false, false, false};
        // One capital and seven small accented letters make eight characters: the length counts,
        // but accented letters meet neither case rule and are not special.
        QTest::newRow("non-ascii letters")
            << u"\u00c9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"_s << QList<bool>{true, false, false, false, false};
    }
    void passwordRules()
    {
        QFETCH(QString, password);
        QFETCH(QList<bool>, flags);
        const auto rules = PasswordRules::evaluate(password);
        // The list must keep the order of the flags column. The extra parentheses stop the macro
        // from splitting its arguments at the commas inside the braces.
        QCOMPARE((QList<bool>{rules.hasMinLength, rules.hasUppercase, rules.hasLowercase, rules.hasNumber,
                              rules.hasSpecialChar}),
                 flags);
    }

    void everySpecialCharacterCounts()
    {
        const QString specials = u"\"!@#$%^&*(),.?:{}|<>"_s;
        // Pins the size of the set, so a character lost from the literal is noticed instead of
        // silently going untested.
        QCOMPARE(specials.size(), 20);
        // Each character is evaluated as a one-character password, so no other character can set
        // the flag for it.
        for (const auto c : specials)
            QVERIFY2(PasswordRules::evaluate(QString(c)).hasSpecialChar, qPrintable(QString(c)));
    }

    void modeTexts()
    {
        // The text form carries the type's name as a prefix, while the lookup by name takes the
        // bare name and is case-sensitive.
        QCOMPARE(authModeText(AuthMode::signup), u"AuthMode.signup"_s);
        QCOMPARE(authModeFromName(u"password"_s), std::optional(AuthMode::password));
        QVERIFY(!authModeFromName(u"Password"_s));

        test::TestServices services;
        UnifiedAuthFlowState flow;
        // One row per entry of the modes list below, matched by index: title, subtitle, step
        // counter, button. The initial mode has a button text only.
        const QList<QStringList> expected{
            {QString(), QString(), QString(), u"Continue"_s},
            {u"Let's get started"_s, u"We'll check if you have an account"_s, u"1 of 2"_s, u"Continue"_s},
            {u"Welcome back!"_s, u"Enter your password to continue"_s, u"2 of 2"_s, u"Sign In"_s},
            {u"Create your account"_s, u"Let's get you started with Tovana"_s, u"2 of 2"_s, u"Create Account"_s},
        };
        const QList<AuthMode> modes{AuthMode::initial, AuthMode::email, AuthMode::password, AuthMode::signup};
        for (int i = 0; i < modes.size(); ++i) {
            flow.setMode(modes[i]);
            QCOMPARE((QStringList{flow.title(), flow.subtitle(), flow.stepCounter(), flow.buttonText()}), expected[i]);
        }
        // The loop ends on sign-up, so the hint read here is the one for that mode.
        QCOMPARE(flow.passwordHint(), u"Create a secure password"_s);
        flow.setMode(AuthMode::password);
        QCOMPARE(flow.passwordHint(), u"Enter your password"_s);
    }

    void domainChips()
    {
        test::TestServices services;
        UnifiedAuthFlowState flow;
        flow.setMode(AuthMode::email);
        flow.initialize();
        QCOMPARE(flow.emailSuggestions().size(), 4);
        // A suggestion is a whole domain part with its "@", so it can be appended to what was
        // typed.
        for (const auto &s : flow.emailSuggestions())
            QVERIFY(s.startsWith(u'@') && s.size() > 3);

        // Created before any typing: the final count of 1 therefore also shows that setEmailText
        // does not emit this signal, only the applied suggestion does.
        QSignalSpy replaced(&flow, &UnifiedAuthFlowState::emailTextReplaced);
        flow.setEmailText(u"ada"_s);
        QVERIFY(flow.showEmailSuggestions());
        // The chips go as soon as the text contains an "@", since the user is then typing a
        // domain.
        flow.setEmailText(u"ada@"_s);
        QVERIFY(!flow.showEmailSuggestions());
        flow.setEmailText(u"ada"_s);
        flow.applyEmailSuggestion(flow.emailSuggestions().first());
        QCOMPARE(flow.emailText(), u"ada"_s + flow.emailSuggestions().first());
        QVERIFY(!flow.showEmailSuggestions());
        QCOMPARE(replaced.size(), 1);

        // An empty text hides the chips too, and a fresh start after an applied suggestion brings
        // them back.
        flow.setEmailText(QString());
        QVERIFY(!flow.showEmailSuggestions());
        flow.setEmailText(u"b"_s);
        QVERIFY(flow.showEmailSuggestions());
    }

    // The panel needs both the sign-up mode and a non-empty password.
    void rulesPanelFollowsThePassword()
    {
        test::TestServices services;
        UnifiedAuthFlowState flow;
        flow.setMode(AuthMode::signup);
        QVERIFY(!flow.showPasswordRules());
        flow.setPasswordText(u"a"_s);
        QVERIFY(flow.showPasswordRules());
        QVERIFY(flow.hasLowercase() && !flow.hasMinLength());
        flow.setPasswordText(QString());
        QVERIFY(!flow.showPasswordRules());
        flow.setPasswordText(u"abc"_s);
        // The password text is still there after the switch, so it is the mode alone that hides
        // the panel.
        flow.setMode(AuthMode::password);
        QVERIFY(!flow.showPasswordRules());
    }

    void formValidatesPerMode()
    {
        test::TestServices services;
        UnifiedAuthFlowState flow;
        flow.setMode(AuthMode::password);
        flow.setPasswordText(u"abc"_s);
        // Three characters are enough here, and the empty name fields are not asked for.
        QVERIFY(flow.validateForm());

        flow.setMode(AuthMode::signup);
        // Nothing was retyped: the same three characters are judged by the sign-up rules now, and
        // the names become required.
        QVERIFY(!flow.validateForm());
        QCOMPARE(flow.passwordError(), u"Password must be at least 8 characters"_s);
        QCOMPARE(flow.firstNameError(), u"Required"_s);
        QCOMPARE(flow.lastNameError(), u"Required"_s);

        // Eight lower-case letters meet two rules only, and still pass.
        flow.setPasswordText(u"abcdefgh"_s);
        flow.setFirstNameText(u"Ada"_s);
        flow.setLastNameText(u"Lovelace"_s);
        QVERIFY(flow.validateForm());
        QVERIFY(flow.passwordError().isEmpty());

        flow.setMode(AuthMode::email);
        flow.setEmailText(u"nope"_s);
        QVERIFY(!flow.validateForm());
        QCOMPARE(flow.emailError(), u"Please enter a valid email address"_s);
    }

    // A shown message speaks of the value as it is now; a field without one
    // is still not judged while it is typed.
    void messagesFollowTheValue()
    {
        test::TestServices services;
        UnifiedAuthFlowState flow;
        flow.setMode(AuthMode::signup);
        flow.setFirstNameText(u"Ada"_s);
        // The first name is filled in, so this submit leaves messages on the password and the last
        // name only. The steps below depend on that difference.
        QVERIFY(!flow.validateForm());
        QCOMPARE(flow.passwordError(), u"Please enter your password"_s);
        QCOMPARE(flow.lastNameError(), u"Required"_s);
        QVERIFY(flow.firstNameError().isEmpty());

        // Attached after the first submit, so it counts only what typing changes afterwards.
        QSignalSpy changes(&flow, &UnifiedAuthFlowState::validationChanged);
        // Seven characters: the message is replaced by the one for a short text, not removed.
        flow.setPasswordText(u"Short1!"_s);
        QCOMPARE(flow.passwordError(), u"Password must be at least 8 characters"_s);
        flow.setPasswordText(u"Short1!x"_s); // all five rules met
        QVERIFY(flow.passwordError().isEmpty());
        flow.setLastNameText(u"Lovelace"_s);
        QVERIFY(flow.lastNameError().isEmpty());
        // One for the password message changing its wording, one for it going away, one for the
        // last name's message going away.
        QCOMPARE(changes.size(), 3);

        // Emptied again after the message went: nothing until the next submit.
        flow.setPasswordText(QString());
        flow.setFirstNameText(QString());
        QVERIFY(flow.passwordError().isEmpty());
        QVERIFY(flow.firstNameError().isEmpty());
        // The submit judges all fields again, so both emptied fields get their messages back.
        QVERIFY(!flow.validateForm());
        QCOMPARE(flow.firstNameError(), u"Required"_s);

        // The rule of the step shown applies: eight characters only count at sign-up.
        flow.setPasswordText(u"abc"_s);
        QCOMPARE(flow.passwordError(), u"Password must be at least 8 characters"_s);
        // Switching the mode alone re-judges the shown message: three characters are fine in
        // password mode, so it goes without any typing.
        flow.setMode(AuthMode::password);
        QVERIFY(flow.passwordError().isEmpty());

        flow.setMode(AuthMode::email);
        flow.setEmailText(u"ada@"_s);
        QVERIFY(!flow.validateForm());
        QCOMPARE(flow.emailError(), u"Please enter a valid email address"_s);
        // The message is still shown, so it follows the value from "invalid" to "missing" without
        // another submit.
        flow.setEmailText(QString());
        QCOMPARE(flow.emailError(), u"Please enter your email"_s);
        flow.setEmailText(u"ada@example.com"_s);
        QVERIFY(flow.emailError().isEmpty());
    }

    void headerActionsAskTheHost()
    {
        test::TestServices services;
        UnifiedAuthFlowState flow;
        flow.setMode(AuthMode::password);
        // Set before initialize, after which the address must be found in the text field as well.
        flow.setEmail(u"ada@example.com"_s);
        flow.initialize();
        QCOMPARE(flow.emailText(), u"ada@example.com"_s);

        // Both actions only ask through this signal; it is the host that is expected to set the
        // mode.
        QSignalSpy changes(&flow, &UnifiedAuthFlowState::modeChange);
        flow.back();
        flow.changeEmail();
        QCOMPARE(changes.size(), 2);
        QCOMPARE(changes[0][0].value<AuthMode>(), AuthMode::initial);
        // The second argument is itself a QVariant, so it is unwrapped first. Invalid means that
        // no address is passed along, which differs from an empty one.
        QVERIFY(!changes[0][1].value<QVariant>().isValid());
        QCOMPARE(changes[1][0].value<AuthMode>(), AuthMode::email);
        QVERIFY(!changes[1][1].value<QVariant>().isValid());

        // Nothing happens on submit in the initial mode.
        flow.setMode(AuthMode::initial);
        flow.submit();
        QVERIFY(!flow.isLoading());
        QCOMPARE(changes.size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestEmailFields)
#include "tst_email_fields.moc"
