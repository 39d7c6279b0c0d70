/*
 * Checks what the app sends to its analytics, attribution and app event sinks, and how it counts
 * the time spent in a chat. Recording sinks keep each call, so a test calls a service and then
 * reads back what arrived. Before each test init() builds the services, waits for the analytics
 * start, reports the app as resumed and resets the screen time tracker. The screen time tests move
 * a manual clock and report app states, then compare the saved seconds with the properties of the
 * event sent at the end of a visit.
 */
#include "manual_clock.h"
#include "task_probe.h"
#include "test_backend.h"
#include "test_services.h"

#include "foundation/adjust_analytics_service.h"
#include "foundation/consolidated_analytics.h"
#include "foundation/meta_sdk_service.h"
#include "foundation/mixpanel_analytics_service.h"
#include "foundation/screen_time_tracker.h"
#include "platform/analytics_sink.h"
#include "platform/app_events_sink.h"
#include "platform/app_lifecycle.h"
#include "platform/attribution_sink.h"
#include "platform/key_value_store.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;
using State = AppLifecycle::State;

// Two helpers give the tests their view of the results: events() reads what was sent, and stored()
// reads what was saved on the device.
class TestChatAnalytics : public QObject
{
    Q_OBJECT

    std::shared_ptr<RecordingAnalyticsSink> _sink;
    // Owns the service set of one test; cleanup() destroys it before the next init() builds
    // another.
    std::unique_ptr<TestServices> _services;

    QList<RecordingAnalyticsSink::Call> events(const QString &key) const
    {
        // The event is identified by its "event_key" property, so the recorded track calls are
        // filtered by that. The order of sending is kept: first() is the oldest match and last()
        // the newest.
        QList<RecordingAnalyticsSink::Call> out;
        for (const auto &call : _sink->callsOf(u"track"_s)) {
            if (call.properties.value(u"event_key"_s).toString() == key)
                out.append(call);
        }
        return out;
    }

    qint64 stored(const QString &session) const
    {
        // The -1 tells a session that was never saved apart from one saved with 0 seconds. Session
        // "s" is stored under "screen_time_s".
        return KeyValueStore::instance().getInt(u"screen_time_"_s + session).value_or(-1);
    }

private Q_SLOTS:
    void init()
    {
        _services = std::make_unique<TestServices>();
        _sink = _services->analyticsSink();
        // The start is asynchronous and has to finish before a test sends events. If it fails,
        // QTest skips the test function.
        TaskProbe<void> start(MixpanelAnalyticsService::instance().initialize());
        QVERIFY(start.wait());
        // The lifecycle object is shared by the whole process, so a state reported by an earlier
        // test would otherwise still hold.
        AppLifecycle::instance().report(State::Resumed);
        ScreenTimeTracker::resetForTesting();
    }

    void cleanup() { _services.reset(); }

    void milestones()
    {
        auto &analytics = consolidatedAnalytics();
        analytics.trackSessionCreated(u"auto_greeting"_s);
        const auto created = events(u"session_created"_s).first().properties;
        QCOMPARE(created.value(u"source"_s).toString(), u"auto_greeting"_s);
        // The analytics session's own id stays when no chat session is given.
        QCOMPARE(created.value(u"session_id"_s), QVariant(*MixpanelAnalyticsService::instance().sessionId()));

        // The session id is given twice, as "s1" and in the extra properties. The extra properties
        // win, so the event carries "override".
        analytics.trackUserActivated(u"s1"_s, 1500, {{u"session_id"_s, u"override"_s}});
        const auto activated = events(u"user_activated"_s).first().properties;
        QCOMPARE(activated.value(u"session_id"_s).toString(), u"override"_s);
        QCOMPARE(activated.value(u"time_to_activation_ms"_s).toLongLong(), 1500);

        // The three numbers differ, so a mix-up of 20 messages and 5 days would show in the checks
        // below.
        analytics.trackUserEngaged(3, 20, 5);
        const auto engaged = events(u"user_engaged"_s).first().properties;
        QCOMPARE(engaged.value(u"total_messages"_s).toInt(), 20);
        QCOMPARE(engaged.value(u"days_since_signup"_s).toInt(), 5);
        analytics.trackAppForeground();
        QCOMPARE(events(u"app_foreground"_s).size(), 1);

        analytics.setUserPowerUser();
        const auto sets = _sink->callsOf(u"set"_s);
        // The value depends on the time of the call, so only its name and its string type are
        // checked. Other user properties may be set as well, hence any_of.
        QVERIFY(std::any_of(sets.cbegin(), sets.cend(), [](const auto &c) {
            return c.name == u"power_user_date"_s && c.value.typeId() == QMetaType::QString;
        }));
    }

    void counters()
    {
        // With no arguments neither counter is touched, and nothing reaches the sink.
        consolidatedAnalytics().incrementUserCounter();
        QVERIFY(_sink->callsOf(u"increment"_s).isEmpty());
        // The first argument raises total_sessions and the second total_messages, each with a call
        // of its own and in that order.
        consolidatedAnalytics().incrementUserCounter(u"increment"_s, u"increment"_s);
        const auto increments = _sink->callsOf(u"increment"_s);
        QCOMPARE(increments.size(), 2);
        QCOMPARE(increments[0].name, u"total_sessions"_s);
        QCOMPARE(increments[1].name, u"total_messages"_s);
    }

    void attributionAndAppEvents()
    {
        auto attribution = std::make_shared<RecordingAttributionSink>();
        // The recording sink goes in before the service is reset and fetched, so the service under
        // test reports to it.
        AttributionSink::setInstance(attribution);
        AdjustAnalyticsService::resetForTesting();
        auto &adjust = AdjustAnalyticsService::instance();
        adjust.trackEvent({{u"user_id"_s, u"u"_s}}, AdjustAnalyticsService::weekRetentionEventToken());
        TaskProbe<void> start(adjust.initialize());
        QVERIFY(start.wait());
        QCOMPARE(attribution->environment, u"production"_s);
        QCOMPARE(attribution->appToken.size(), 12);
        QVERIFY(attribution->events.isEmpty()); // dropped before the start, also later
        adjust.trackEvent({{u"user_id"_s, u"u"_s}, {u"days_since_signup"_s, u"7"_s}}, u"tok123"_s);
        QCOMPARE(attribution->events.size(), 1);
        // The parameters keep the order in which they were given, so index 1 is days_since_signup.
        QCOMPARE(attribution->events.first().parameters.value(1).second, u"7"_s);
        // The sink is global, so it is taken out again; later tests would otherwise still report
        // to this one.
        AttributionSink::setInstance(nullptr);

        auto appEvents = std::make_shared<RecordingAppEventsSink>();
        AppEventsSink::setInstance(appEvents);
        MetaSdkService::resetForTesting();
        auto &meta = MetaSdkService::instance();
        appEvents->activateFails = true;
        TaskProbe<void> failed(meta.initialize());
        // A failed activation does not surface as an error of the task. It shows only in
        // isInitialized(), which stays false, so a later call can try again.
        QVERIFY(failed.wait() && !failed.failed());
        QVERIFY(!meta.isInitialized());
        appEvents->activateFails = false;
        // The first round activates successfully. The second meets a service that is already
        // initialized and must not activate again.
        for (int i = 0; i < 2; ++i) {
            TaskProbe<void> ok(meta.initialize());
            QVERIFY(ok.wait());
        }
        QCOMPARE(appEvents->activateCount, 2); // one failure, then once
        meta.trackStartMatch(u"make_friends"_s);
        meta.trackMatchConnected();
        QCOMPARE(appEvents->events.first().name, u"StartMatch"_s);
        QCOMPARE(appEvents->events.first().parameters->value(u"category"_s).toString(), u"make_friends"_s);
        // An event without details carries no parameter map at all, rather than an empty one.
        QVERIFY(!appEvents->events.last().parameters);
        AppEventsSink::setInstance(nullptr);
    }

    void formatDuration_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        // 3725 is 3600 + 2 * 60 + 5. Leading units that are zero are left out, so 125 seconds has
        // no hours and 42 seconds has no minutes.
        QTest::newRow("hours") << qint64(3725) << u"1h 2m 5s"_s;
        QTest::newRow("minutes") << qint64(125) << u"2m 5s"_s;
        QTest::newRow("seconds") << qint64(42) << u"42s"_s;
    }

    void formatDuration()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(ScreenTimeTracker::formatDuration(seconds), text);
    }

    void visitsAcrossTheSameProcess()
    {
        ManualClockGuard clock;
        auto &tracker = ScreenTimeTracker::instance();
        tracker.initialize();
        tracker.startSession(u"s"_s);
        clock->advance(65'000);
        tracker.stopSession(u"s"_s);
        tracker.stopSession(u"s"_s); // twice: nothing more
        // The clock moved 65,000 ms and the store holds whole seconds, so 65 is saved.
        QCOMPARE(stored(u"s"_s), 65);
        auto visits = events(u"chat_screen_time"_s);
        QCOMPARE(visits.size(), 1);
        const auto first = visits.first().properties;
        QCOMPARE(first.value(u"visit_number"_s).toInt(), 1);
        QCOMPARE(first.value(u"is_first_visit"_s).toBool(), true);
        // 65 / 60 is 1.083, sent as text with two decimals.
        QCOMPARE(first.value(u"visit_duration_minutes"_s).toString(), u"1.08"_s);
        QCOMPARE(first.value(u"visit_duration_formatted"_s).toString(), u"1m 5s"_s);

        tracker.startSession(u"s"_s);
        clock->advance(10'000);
        // Asked in the middle of a visit, the tracker adds the running time to the saved time: 65
        // + 10 = 75.
        QCOMPARE(tracker.getSessionScreenTime(u"s"_s), 75);
        tracker.stopSession(u"s"_s);
        const auto second = events(u"chat_screen_time"_s).last().properties;
        QCOMPARE(second.value(u"visit_number"_s).toInt(), 2);
        QCOMPARE(second.value(u"is_return_visit"_s).toBool(), true);
        QCOMPARE(second.value(u"session_total_seconds"_s).toLongLong(), 75);
        // A session that was never started counts as 0 here, unlike the -1 of stored().
        QCOMPARE(tracker.getSessionScreenTime(u"never"_s), 0);
    }

    // Time away never counts, whichever states the app passes through, and
    // periodic saves inside the absence store only foreground time.
    void timeAwayIsNotCounted()
    {
        ManualClockGuard clock;
        auto &tracker = ScreenTimeTracker::instance();
        tracker.initialize();
        tracker.startSession(u"s"_s);
        clock->advance(20'000);
        AppLifecycle::instance().report(State::Inactive);
        AppLifecycle::instance().report(State::Paused);
        // Leaving the foreground saves at once, so the 20 seconds are kept even if the app never
        // comes back.
        QCOMPARE(stored(u"s"_s), 20);
        clock->advance(300'000); // periodic saves fall inside the absence
        QCOMPARE(stored(u"s"_s), 20);
        AppLifecycle::instance().report(State::Hidden);
        clock->advance(300'000);
        AppLifecycle::instance().report(State::Inactive);
        AppLifecycle::instance().report(State::Resumed);
        QCOMPARE(tracker.getSessionScreenTime(u"s"_s), 20);
        clock->advance(10'000); // the first periodic save after the return, at 630 s
        // stopSession() has not been called yet, so the step from 20 to 30 comes from the periodic
        // save.
        QCOMPARE(stored(u"s"_s), 30);
        tracker.stopSession(u"s"_s);
        const auto visit = events(u"chat_screen_time"_s).last().properties;
        QCOMPARE(visit.value(u"session_total_seconds"_s).toLongLong(), 30);
        // The visit duration runs from start to stop and includes the absence: 20 + 300 + 300 + 10
        // = 630. The session total above has only the foreground part, 20 + 10 = 30.
        QCOMPARE(visit.value(u"visit_duration_seconds"_s).toLongLong(), 630);
    }
};

// No window is needed, since the tests report the lifecycle states themselves.
QTEST_GUILESS_MAIN(TestChatAnalytics)
#include "tst_chat_analytics.moc"
