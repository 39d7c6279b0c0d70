#pragma once

#include "fake_identity_client.h"
#include "manual_clock.h"
#include "task_probe.h"
#include "test_backend.h"
#include "test_services.h"

#include "foundation/mixpanel_analytics_service.h"
#include "foundation/toast_hub.h"
#include "platform/analytics_sink.h"
#include "platform/key_value_store.h"
#include "platform/secure_store.h"
#include "routes_intake.h"
#include "routes_users.h"
#include "shell/app_navigator.h"
#include "signin/handle_auto_generator.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace tovana::test {

// What every sign-in screen test needs: virtual time, fresh stores, the
// stand-in, a scripted identity client, the recording navigator with the
// sign-in screen as its only route, recorded analytics and toasts.
struct SignInScreenFixture
{
    TestServices services;
    ManualClock *clock = &services.clock();
    TestBackend backend;
    FakeIdentityGuard identity;
    std::shared_ptr<RecordingAnalyticsSink> sink = services.analyticsSink();
    QSignalSpy toasts{&ToastHub::instance(), &ToastHub::toastRequested};

    SignInScreenFixture()
    {
        services.startAnalytics();
        AppNavigator::instance().attach(QStringLiteral("UnifiedAuthScreen"));
    }
    // A handle generation the sign-in started runs on by itself: it ends
    // against this test's stand-in and stores, not the next test's.
    ~SignInScreenFixture()
    {
        QTest::qWaitFor([] { return HandleAutoGenerator::inFlight() == 0; }, 10'000);
    }

    // The identity service's session for this person, once signed in.
    QString sessionFor(const QString &sub, const QString &email)
    {
        const auto token = backend->tokens().issue(sub, email);
        identity->idToken = token;
        return token;
    }

    // The hosted page signs the person in.
    void hostedPageSignsIn()
    {
        identity->onSignInWithWebUI = [](const QString &) { return SignInResult{true, QStringLiteral("DONE")}; };
    }

    void setAttributes(const QList<std::pair<QString, QString>> &pairs)
    {
        identity->attributes.clear();
        for (const auto &[key, value] : pairs)
            identity->attributes.append(AuthUserAttribute{key, value});
    }

    // The gate finds the phone number verified.
    void phoneVerified(const QString &userId)
    {
        backend.http().script("GET", QStringLiteral("/user/%1/phone-verification-status").arg(userId),
                              standin::Response::json(QJsonObject{{QStringLiteral("phone_verified"), true}}), 20);
    }

    void addBackendUser(const QString &userId, const QString &first, const QString &last)
    {
        standin::UsersArea::Person person;
        person.userId = userId;
        person.firstName = first;
        person.lastName = last;
        backend->area<standin::UsersArea>()->people.insert(userId, person);
    }

    void setIntake(const QString &userId, const QJsonObject &answers)
    {
        backend->area<standin::IntakeArea>()->answers.insert(userId, answers);
    }

    // Runs loopback traffic and virtual time until the coroutine ends.
    template<typename T>
    bool settle(const TaskProbe<T> &probe, qint64 maxVirtualMs = 60'000)
    {
        if (!advanceInSteps(*clock, maxVirtualMs, 250, [&] { return probe.done(); }) || !probe.done())
            return false;
        // Work the coroutine left queued (a navigation) runs too.
        clock->advance(0);
        return true;
    }

    QList<RecordingAnalyticsSink::Call> events(const QString &key) const { return sink->eventsWithKey(key); }

    QStringList toastTexts() const
    {
        QStringList out;
        for (const auto &args : toasts)
            out.append(args.at(0).toString());
        return out;
    }

    static std::optional<QString> text(const QString &key) { return KeyValueStore::instance().getString(key); }
    static std::optional<bool> flag(const QString &key) { return KeyValueStore::instance().getBool(key); }
    static std::optional<QString> storedToken()
    {
        TaskProbe<std::optional<QString>> read(SecureStore::instance().read(QStringLiteral("user_token")));
        read.wait();
        return read.result();
    }
    static void storeToken(const QString &token)
    {
        TaskProbe<void> write(SecureStore::instance().write(QStringLiteral("user_token"), token));
        write.wait();
    }
};

} // namespace tovana::test
