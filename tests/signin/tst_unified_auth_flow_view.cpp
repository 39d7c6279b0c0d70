// UnifiedAuthFlow.qml loads without warnings in every mode and shows the
// parts of each mode.
#include "design/frame_setup.h"
#include "signin/forgot_password_dialog_controller.h"
#include "signin/unified_auth_flow_state.h"

#include "fake_identity_client.h"
#include "qml_load_helper.h"
#include "test_backend.h"
#include "test_services.h"

#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

// Each test declares the services and the identity fake before the QmlLoadHelper. Locals are
// destroyed in reverse order, so the helper goes away while the services its QML uses still exist;
// keep that order in new tests. The C++ state is reached through the flow's "controller" property,
// and the items are found by objectName.
class TestUnifiedAuthFlowView : public QObject
{
    Q_OBJECT

    static bool shown(QObject *root, const char *name)
    {
        // findChild searches the whole tree below root, and isVisible also takes the parents into
        // account, so an item inside a hidden block counts as hidden. A name that matches no item
        // gives false, so a "hidden" check also passes for a part that was not created.
        auto *item = root->findChild<QQuickItem *>(QString::fromLatin1(name));
        return item && item->isVisible();
    }

    // A window of this size showing the password step for ada@example.com;
    // null (with the load's warnings printed) when it does not load.
    static QObject *loadPasswordStep(QmlLoadHelper &helper, QTemporaryDir &dir, int width, int height)
    {
        QFile file(dir.filePath(u"Host.qml"_s));
        if (!file.open(QIODevice::WriteOnly))
            return nullptr;
        // The two arg calls fill %1 and %2 in order: 420 and 720 give width: 420 and height: 720.
        file.write(QStringLiteral(R"(import QtQuick
import Tovana.SignIn

Window {
    width: %1
    height: %2
    visible: true
    UnifiedAuthFlow {
        objectName: "flow"
        anchors.fill: parent
        mode: 2 // the password step
        email: "ada@example.com"
    }
}
)")
                       .arg(width)
                       .arg(height)
                       .toUtf8());
        // QFile buffers what it writes; closing it puts the text on disk before the helper loads
        // the file by its URL.
        file.close();
        auto *window = helper.load(QUrl::fromLocalFile(file.fileName()));
        if (!window) {
            qWarning().noquote() << helper.warnings().join(u'\n');
            return nullptr;
        }
        // The root object is the Window, but the tests need the flow inside it, so that setting
        // "email" on the result changes the flow's own property.
        return window->findChild<QObject *>(u"flow"_s);
    }

private Q_SLOTS:
    // The app loads its faces before any screen; so does the test.
    void initTestCase() { QVERIFY(!FrameSetup::loadFonts().isEmpty()); }

    void loads_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QStringList>("visible");
        QTest::addColumn<QStringList>("hidden");
        // The address is empty here, so loads() skips its emailText comparison for this row.
        QTest::newRow("email") << int(AuthMode::email) << QString()
                               << QStringList{u"header"_s, u"emailField"_s, u"submitButton"_s}
                               << QStringList{u"passwordField"_s, u"readOnlyEmail"_s, u"forgotPassword"_s,
                                              u"biometricBlock"_s, u"errorCard"_s};
        QTest::newRow("password") << int(AuthMode::password) << u"ada@example.com"_s
                                  << QStringList{u"passwordField"_s, u"readOnlyEmail"_s, u"forgotPassword"_s}
                                  << QStringList{u"emailField"_s, u"nameFields"_s, u"passwordRules"_s};
        // passwordRules is listed as hidden because the password is still empty after loading;
        // loads() then types "abc" and expects the rules to appear.
        QTest::newRow("signup") << int(AuthMode::signup) << u"ada@example.com"_s
                                << QStringList{u"passwordField"_s, u"nameFields"_s, u"readOnlyEmail"_s}
                                << QStringList{u"emailField"_s, u"forgotPassword"_s, u"passwordRules"_s};
    }
    void loads()
    {
        QFETCH(int, mode);
        QFETCH(QString, email);
        QFETCH(QStringList, visible);
        QFETCH(QStringList, hidden);

        TestServices services;
        FakeIdentityGuard identity;
        QmlLoadHelper helper;
        // Mode and address are handed over together with the load, and the row's tag makes the
        // name unique, for example unified_auth_flow_signup.
        auto *root = helper.loadType(u"Tovana.SignIn"_s, u"UnifiedAuthFlow"_s, {{u"mode"_s, mode}, {u"email"_s, email}},
                                     u"unified_auth_flow_"_s + QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(root);
        // The warnings are checked here and again at the end, so a failure tells whether loading
        // or a later step caused them.
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(helper.warnings().join(u'\n')));
        // The temporary from toLatin1 lives until the end of the full expression, so the pointer
        // from constData stays valid while shown uses it.
        for (const auto &name : visible)
            QVERIFY2(shown(root, name.toLatin1().constData()), qPrintable(name));
        for (const auto &name : hidden)
            QVERIFY2(!shown(root, name.toLatin1().constData()), qPrintable(name));

        // value gives null when the property is missing or holds another type, so the pointer is
        // verified before it is used.
        auto *flow = root->property("controller").value<UnifiedAuthFlowState *>();
        QVERIFY(flow);
        QCOMPARE(int(flow->mode()), mode);
        if (!email.isEmpty())
            QCOMPARE(flow->emailText(), email);
        if (flow->mode() == AuthMode::signup) {
            flow->setPasswordText(u"abc"_s);
            QVERIFY(shown(root, "passwordRules"));
        }
        {
            // This runs after the signup branch, so in that row the password rules are already on
            // screen when the texts are checked against the loaded fonts. A failure prints the
            // offending texts, one to a line.
            const auto outside = textsOutsideFaces(helper.window()->contentItem(), FrameSetup::loadFonts());
            QVERIFY2(outside.isEmpty(), qPrintable(outside.join(u'\n')));
        }
        // "ada" is an unfinished address, which brings up the suggestions. Applying one has to
        // close the list again, so the view follows the state in both directions.
        if (flow->mode() == AuthMode::email) {
            flow->setEmailText(u"ada"_s);
            QVERIFY(shown(root, "emailSuggestions"));
            flow->applyEmailSuggestion(flow->emailSuggestions().first());
            QVERIFY(!shown(root, "emailSuggestions"));
        }
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(helper.warnings().join(u'\n')));
    }

    void opensTheDialogs()
    {
        TestServices services;
        FakeIdentityGuard identity;
        // Opening the reset dialog asks for a reset code.
        identity->onResetPassword = [](const QString &) {
            return ResetPasswordResult{false, u"CONFIRM_RESET_PASSWORD_WITH_CODE"_s};
        };
        QmlLoadHelper helper;
        QTemporaryDir dir;
        auto *root = loadPasswordStep(helper, dir, 420, 720);
        QVERIFY(root);
        auto *flow = root->property("controller").value<UnifiedAuthFlowState *>();
        QVERIFY(flow);

        // The popup is looked up anew at each call, so QTRY_COMPARE also finds one that is created
        // only after the request. A popup that does not exist counts as 0, the same as a closed
        // one.
        const auto openPopups = [root](const char *name) {
            auto *popup = root->findChild<QObject *>(QString::fromLatin1(name));
            return popup && popup->property("opened").toBool() ? 1 : 0;
        };
        flow->showForgotPasswordDialog();
        QTRY_COMPARE(openPopups("forgotPasswordDialog"), 1);

        // The signals are emitted by hand, which tests the view's reaction to them without running
        // a sign-in that would lead there.
        Q_EMIT flow->verificationDialogRequested(u"ada@example.com"_s);
        QTRY_COMPARE(openPopups("verificationDialog"), 1);
        Q_EMIT flow->verificationDialogCloseRequested();
        QTRY_COMPARE(openPopups("verificationDialog"), 0);
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(helper.warnings().join(u'\n')));
    }

    // A password belongs to its address: one typed for an address is gone
    // when another address is chosen, and after the password was reset.
    void aTypedPasswordStaysWithItsAddress()
    {
        TestServices services;
        FakeIdentityGuard identity;
        identity->onResetPassword = [](const QString &) {
            return ResetPasswordResult{false, u"CONFIRM_RESET_PASSWORD_WITH_CODE"_s};
        };
        // The handler returns normally, so the confirmation counts as accepted and the dialog can
        // go on to close.
        identity->onConfirmResetPassword = [](const QString &, const QString &, const QString &) {};
        QmlLoadHelper helper;
        QTemporaryDir dir;
        auto *root = loadPasswordStep(helper, dir, 1280, 800);
        QVERIFY(root);
        auto *flow = root->property("controller").value<UnifiedAuthFlowState *>();
        auto *field = root->findChild<QQuickItem *>(u"passwordField"_s);
        QVERIFY(flow && field);

        // The text is set on the field and read from the state. This comparison must hold first,
        // or the empty password expected below would prove nothing.
        field->setProperty("text", u"AdasSecret1!"_s);
        QCOMPARE(flow->passwordText(), u"AdasSecret1!"_s);
        // The address changes from outside, as a host would change it. State and field are both
        // checked, since clearing one alone would leave the old password in the other.
        root->setProperty("email", u"bob@example.com"_s);
        QCOMPARE(flow->passwordText(), QString());
        QCOMPARE(field->property("text").toString(), QString());

        field->setProperty("text", u"OldSecret1!"_s);
        flow->showForgotPasswordDialog();
        QObject *dialog = nullptr;
        // QTRY_VERIFY evaluates its expression again on each attempt, so the lookup and assignment
        // are repeated until the dialog exists and is open. Afterwards dialog is not null.
        QTRY_VERIFY((dialog = root->findChild<QObject *>(u"forgotPasswordDialog"_s))
                    && dialog->property("opened").toBool());
        auto *reset = dialog->property("controller").value<ForgotPasswordDialogController *>();
        QVERIFY(reset);
        // One digit goes into each of the six boxes, indexes 0 to 5, which makes the code 444444.
        for (int i = 0; i < 6; ++i)
            reset->setBoxText(i, u"4"_s);
        reset->setNewPassword(u"NewSecret1!"_s);
        reset->setConfirmPassword(u"NewSecret1!"_s);
        reset->changePassword();
        // The password is compared only once the dialog is gone, because the reset finishes some
        // time after changePassword returns.
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QCOMPARE(flow->passwordText(), QString());
        QCOMPARE(field->property("text").toString(), QString());
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(helper.warnings().join(u'\n')));
    }
};

// The class has Q_OBJECT and is declared in a .cpp file, so the .moc file has to be included after
// it.
QTEST_MAIN(TestUnifiedAuthFlowView)
#include "tst_unified_auth_flow_view.moc"
