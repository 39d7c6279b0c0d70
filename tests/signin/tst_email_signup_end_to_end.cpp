// A new account from the e-mail step to phone verification, then a sign-in
// with it, against the stand-in's user pool through the real identity client.
#include "signin/unified_auth_flow_state.h"

#include "task_probe.h"
#include "test_backend.h"
#include "test_services.h"

#include "foundation/env_config.h"
#include "foundation/preferences.h"
#include "platform/key_value_store.h"
#include "platform/user_pool_identity_client.h"
#include "routes_identity.h"
#include "routes_users.h"
#include "shell/app_navigator.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

namespace {

// Built from the inside out, because each object goes into the next: the OAuth part and the pool
// go under the plugin, and the plugin under auth.plugins. The app client id is written in both
// parts with the same value, while the web domain comes from the caller.
QString configurationFor(const QString &webDomain)
{
    const QJsonObject oauth{{u"WebDomain"_s, webDomain},
                            {u"AppClientId"_s, u"k2bq9rm5xw8ve3ct1hz6ds4pjn"_s},
                            {u"SignInRedirectURI"_s, u"tovana://oauth/"_s},
                            {u"SignOutRedirectURI"_s, u"tovana://logout/"_s},
                            {u"Scopes"_s, QJsonArray{u"email"_s, u"openid"_s, u"profile"_s}}};
    const QJsonObject plugin{
        {u"CognitoUserPool"_s,
         QJsonObject{{u"Default"_s, QJsonObject{{u"PoolId"_s, u"us-west-2_Tq8LmZ3pK"_s},
                                                {u"AppClientId"_s, u"k2bq9rm5xw8ve3ct1hz6ds4pjn"_s},
                                                {u"Region"_s, u"us-west-2"_s}}}}},
        {u"Auth"_s, QJsonObject{{u"Default"_s, QJsonObject{{u"OAuth"_s, oauth}}}}}};
    const QJsonObject document{
        {u"auth"_s, QJsonObject{{u"plugins"_s, QJsonObject{{u"awsCognitoAuthPlugin"_s, plugin}}}}}};
    return QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Compact));
}

// False covers two outcomes: the task did not end within 15 seconds, or it ended with an exception
// derived from std::exception. The exception is asked for after the wait, because a running task
// has no outcome yet.
bool run(QCoro::Task<> task)
{
    TaskProbe<void> probe(std::move(task));
    return probe.wait(15000) && !probe.failedWith<std::exception>();
}

} // namespace

class TestEmailSignupEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newAccountThenSignIn()
    {
        TestServices services;
        TestBackend backend;
        auto client = std::make_shared<UserPoolIdentityClient>(QUrl(EnvConfig::identityEndpoint()));
        QVERIFY(run(client->configure(configurationFor(EnvConfig::identityWebDomain()))));
        services.root().setIdentityClient(client);
        auto *pool = backend->area<standin::IdentityArea>();
        pool->echoCodes = false;
        // The navigator starts on the sign-in page, so finding PhoneVerificationScreen on top
        // later shows that the flow moved it.
        AppNavigator::instance().attach(u"UnifiedAuthScreen"_s);

        const auto address = u"fresh.person@example.com"_s;
        const auto password = u"Str0ng!pass"_s;
        {
            UnifiedAuthFlowState flow;
            flow.setMode(AuthMode::email);
            flow.initialize();
            // The test takes the part of the flow's owner: it applies the announced mode, then the
            // e-mail if the signal carries one. An invalid variant leaves the e-mail as it was.
            // With the flow as context object, the connection ends together with it.
            connect(&flow, &UnifiedAuthFlowState::modeChange, &flow, [&flow](AuthMode mode, const QVariant &email) {
                flow.setMode(mode);
                if (email.isValid())
                    flow.setEmail(email.toString());
            });
            // Typed in mixed case, the address must come back in lower case, and the pool is asked
            // for it in that form too.
            flow.setEmailText(u"Fresh.Person@Example.com"_s);
            QVERIFY(run(flow._handleSubmit()));
            QCOMPARE(flow.mode(), AuthMode::signup);
            QCOMPARE(flow.email(), address);

            QSignalSpy dialog(&flow, &UnifiedAuthFlowState::verificationDialogRequested);
            flow.setPasswordText(password);
            flow.setFirstNameText(u"Fresh"_s);
            flow.setLastNameText(u"Person"_s);
            // The same submit call now acts in signup mode. It leaves an account that exists but
            // is unconfirmed, and asks for the code dialog once.
            QVERIFY(run(flow._handleSubmit()));
            QVERIFY2(!flow.hasError(), qPrintable(flow.errorMessage()));
            QCOMPARE(dialog.size(), 1);
            QVERIFY(pool->hasAccount(address));
            QVERIFY(!pool->isConfirmed(address));

            const auto code = pool->confirmationCode(address);
            QCOMPARE(code.size(), 6);
            QVERIFY(run(flow._verifyCode(code)));
            QVERIFY(pool->isConfirmed(address));
            QCOMPARE(AppNavigator::instance().topPage(), u"PhoneVerificationScreen"_s);
            const auto sub = pool->subjectOf(address);
            // The pool's subject ties three places together: the account, the stored user_id and
            // the key of the profile. Comparing with an optional also fails when nothing is
            // stored.
            QCOMPARE(KeyValueStore::instance().getString(u"user_id"_s), std::optional(sub));
            const auto people = backend->area<standin::UsersArea>()->people;
            QVERIFY(people.contains(sub));
            QCOMPARE(people.value(sub).firstName, u"Fresh"_s);
        }

        // Signed out, the new account signs in on the password step.
        QVERIFY(run(client->signOut()));
        {
            // A second flow starts without the first one's fields; the client, the pool and the
            // stored values carry over.
            UnifiedAuthFlowState flow;
            flow.setMode(AuthMode::password);
            flow.setEmail(address);
            flow.initialize();
            flow.setPasswordText(password);
            QSignalSpy success(&flow, &UnifiedAuthFlowState::success);
            QVERIFY(run(flow._handleSubmit()));
            QVERIFY2(!flow.hasError(), qPrintable(flow.errorMessage()));
            QCOMPARE(success.size(), 1);
            QCOMPARE(KeyValueStore::instance().getString(u"user_email"_s), std::optional(address));
        }
    }
};

// No window is created here, so an application without a GUI is enough.
QTEST_GUILESS_MAIN(TestEmailSignupEndToEnd)
#include "tst_email_signup_end_to_end.moc"
