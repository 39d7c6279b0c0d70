#include "task_probe.h"
#include "test_services.h"

#include "foundation/app_services.h"
#include "foundation/auth_bridge.h"
#include "foundation/consolidated_analytics.h"
#include "foundation/mixpanel_analytics_service.h"
#include "foundation/preferences.h"
#include "foundation/toast_hub.h"
#include "foundation/token_provider.h"
#include "platform/clock.h"
#include "platform/identity_client.h"
#include "platform/key_value_store.h"
#include "platform/meeting_platform.h"
#include "platform/secure_store.h"
#include "platform/service_parts.h"

#include <QQmlEngine>
#include <QTest>

#include <thread>
#include <vector>

using namespace tovana;
using namespace tovana::test;
using namespace Qt::StringLiterals;

namespace {
// Parts of a root, as a library would ask for them; each notes when it goes.
struct EarlierPart
{
    explicit EarlierPart(QStringList &log)
        : log(log)
    {
    }
    ~EarlierPart() { log.append(u"earlier"_s); }
    QStringList &log;
};

struct LaterPart
{
    explicit LaterPart(QStringList &log)
        : log(log)
    {
    }
    // Still reaches the part made before it, on the root that is going.
    ~LaterPart() { log.append(ServiceParts::current().find<EarlierPart>() ? u"later, earlier alive"_s : u"later"_s); }
    QStringList &log;
};

struct SharedPart
{
    int value = 0;
};
} // namespace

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

    // The services reached through X::instance() are the current root's own:
    // a fresh root makes fresh ones, a part set on the root (a fake) is the
    // one handed out, nullptr gives the default back, and the outer root's
    // parts are current again once the inner one is gone.
    void partsBelongToTheirRoot()
    {
        TestServices outer;
        auto *outerEvents = &AuthBridgeEvents::instance();
        auto *outerPlatform = &MeetingPlatform::instance();
        QCOMPARE(&AuthBridgeEvents::instance(), outerEvents);
        QCOMPARE(ServiceParts(outer.root()).find<AuthBridgeEvents>().get(), outerEvents);
        {
            TestServices inner;
            QVERIFY(&AuthBridgeEvents::instance() != outerEvents);
            QVERIFY(&MeetingPlatform::instance() != outerPlatform);

            auto fake = std::make_shared<InertMeetingPlatform>();
            ServiceParts(inner.root()).set<MeetingPlatform>(fake);
            QCOMPARE(&MeetingPlatform::instance(), static_cast<MeetingPlatform *>(fake.get()));
            ServiceParts(inner.root()).set<MeetingPlatform>(nullptr);
            QVERIFY(&MeetingPlatform::instance() != fake.get());
            QVERIFY(&MeetingPlatform::instance() != outerPlatform);
        }
        QCOMPARE(&AuthBridgeEvents::instance(), outerEvents);
        QCOMPARE(&MeetingPlatform::instance(), outerPlatform);
    }

    // A root lets its parts go the last made first, while it is still the
    // current one, so a part may use those made before it until it goes.
    void partsGoTheLastMadeFirst()
    {
        QStringList log;
        {
            TestServices services;
            const ServiceParts parts(services.root());
            parts.get<EarlierPart>([&log] { return std::make_unique<EarlierPart>(log); });
            parts.get<LaterPart>([&log] { return std::make_unique<LaterPart>(log); });
        }
        QCOMPARE(log, (QStringList{u"later, earlier alive"_s, u"earlier"_s}));
    }

    // Threads asking for a part at once share the one the root keeps.
    void aPartIsMadeOnceAcrossThreads()
    {
        TestServices services;
        const ServiceParts parts(services.root());
        std::vector<SharedPart *> seen(8, nullptr);
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < seen.size(); ++i)
            threads.emplace_back([&parts, &seen, i] {
                seen[i] = &parts.get<SharedPart>([] { return std::make_shared<SharedPart>(); });
            });
        for (auto &thread : threads)
            thread.join();
        QCOMPARE(parts.find<SharedPart>().get(), seen.front());
        for (auto *part : seen)
            QCOMPARE(part, seen.front());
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
