#include "task_probe.h"
#include "test_services.h"

#include "foundation/app_services.h"
#include "foundation/consolidated_analytics.h"
#include "foundation/mixpanel_analytics_service.h"
#include "foundation/preferences.h"
#include "foundation/toast_hub.h"
#include "foundation/token_provider.h"
#include "platform/clock.h"
#include "platform/identity_client.h"
#include "platform/key_value_store.h"
#include "platform/secure_store.h"

#include <QQmlEngine>
#include <QTest>

using namespace tovana;
using namespace tovana::test;
using namespace Qt::StringLiterals;

class TestAppServices : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Code not moved onto the root yet reaches the current root's services.
    void accessorsReadTheCurrentRoot()
    {
        TestServices services;
        auto &root = services.root();
        QCOMPARE(&AppServices::current(), &root);
        QCOMPARE(&Clock::instance(), static_cast<Clock *>(&services.clock()));
        QCOMPARE(&KeyValueStore::instance(), &services.settings());
        QCOMPARE(&SecureStore::instance(), static_cast<SecureStore *>(&services.secureStore()));
        QCOMPARE(AnalyticsSink::instance().get(), static_cast<AnalyticsSink *>(&services.analytics()));
        QCOMPARE(&IdentityClient::instance(), &root.identityClient());
        QCOMPARE(&Preferences::instance(), &root.preferences());
        QCOMPARE(&TokenProvider::instance(), &root.tokenProvider());
        QCOMPARE(&MixpanelAnalyticsService::instance(), &root.productAnalytics());
        QCOMPARE(&ConsolidatedAnalytics::instance(), &root.analytics());
        QCOMPARE(&ToastHub::instance(), &root.toastHub());
    }

    // A root's services work on its own parts: a value written through one
    // root's preferences is not seen through another's.
    void rootsDoNotShareState()
    {
        TestServices outer;
        outer.root().preferences().saveEmail(u"outer@example.com"_s);
        outer.root().productAnalytics().track(u"queued_event"_s);
        {
            TestServices inner;
            QVERIFY(!Preferences::instance().getEmail());
            QCOMPARE(MixpanelAnalyticsService::instance().pendingCount(), 0);
            Preferences::instance().saveEmail(u"inner@example.com"_s);
        }
        // The outer root is current again, with what it held.
        QCOMPARE(&AppServices::current(), &outer.root());
        QCOMPARE(Preferences::instance().getEmail(), std::optional(u"outer@example.com"_s));
        QCOMPARE(MixpanelAnalyticsService::instance().pendingCount(), 1);
    }

    // The token provider judges expiry on the root's clock.
    void tokenExpiryFollowsTheRootsClock()
    {
        TestServices services;
        // {"exp": 1767225660} - one minute after the manual clock's start.
        const auto token = u"eyJhbGciOiJub25lIn0.eyJleHAiOjE3NjcyMjU2NjB9.x"_s;
        QVERIFY(!services.root().tokenProvider().isExpired(token));
        services.clock().advance(61'000);
        QVERIFY(services.root().tokenProvider().isExpired(token));
    }

    // QML gets the current root itself, kept by C++.
    void qmlSingletonIsTheCurrentRoot()
    {
        TestServices services;
        QQmlEngine engine;
        auto *fromQml = AppServices::create(&engine, &engine);
        QCOMPARE(fromQml, &services.root());
        QCOMPARE(QJSEngine::objectOwnership(fromQml), QJSEngine::CppOwnership);
    }
};

QTEST_GUILESS_MAIN(TestAppServices)
#include "tst_app_services.moc"
