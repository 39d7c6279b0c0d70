/*
 * Drives the Mixpanel analytics service with a recording sink and a virtual clock, then compares
 * what reached the sink with what the caller asked for. Apart from the table of formatted names,
 * the tests build an AnalyticsFixture, act on the service and read the recorded calls back in
 * order. Whether initialize() has run decides the path: before it, events wait in a queue and
 * person properties are dropped; after it, calls go straight to the sink. Tests that index into
 * the recorded calls therefore depend on exactly what was sent earlier, and some clear the list
 * first.
 */
#include "foundation/env_config.h"
#include "foundation/mixpanel_analytics_service.h"
#include "manual_clock.h"
#include "platform/analytics_sink.h"
#include "platform/key_value_store.h"
#include "task_probe.h"
#include "test_backend.h"
#include "test_services.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTest>

#include <stdexcept>

using namespace tovana;
using namespace tovana::test;
using namespace Qt::StringLiterals;

namespace {
// Fresh stores, virtual time, a recording platform and a not-started service.
struct AnalyticsFixture
{
    AnalyticsFixture()
        : sink(services.analyticsSink())
    {
    }
    MixpanelAnalyticsService &service() { return MixpanelAnalyticsService::instance(); }
    // Starts the service and expects the task to be finished as soon as the call returns, with no
    // waiting. A failing QVERIFY leaves only this helper, so the calling test still runs on to its
    // own checks.
    void initialize()
    {
        TaskProbe<void> probe(service().initialize());
        QVERIFY(probe.done());
        probe.result();
    }
    // Needs at least one tracked event, because constLast() must not be called on an empty list.
    // Other recorded operations such as identify or set are not looked at, so a test can read the
    // latest event even if the service made such calls too.
    [[nodiscard]] RecordingAnalyticsSink::Call lastEvent() const { return sink->tracked().constLast(); }
    [[nodiscard]] QStringList eventNames() const
    {
        QStringList names;
        for (const auto &c : sink->tracked())
            names.append(c.name);
        return names;
    }

    // Must stay the first member: the initialisers of clock and sink both read it, and members are
    // initialised in the order of their declaration.
    TestServices services;
    ManualClock *clock = &services.clock();
    std::shared_ptr<RecordingAnalyticsSink> sink;
};
} // namespace

class TestProductAnalytics : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void eventNames_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("name");
        QTest::newRow("snake case") << u"app_launch"_s << u"App Launch"_s;
        QTest::newRow("long") << u"dm_compose_new_message_tapped"_s << u"Dm Compose New Message Tapped"_s;
        // Both separators split words, and the empty piece between the two underscores is dropped,
        // so only one space appears between "Screen" and "Time".
        QTest::newRow("hyphen and double underscore") << u"chat-screen__time"_s << u"Chat Screen Time"_s;
        // Just the first letter of a word is raised; lowering the rest would give "Api Error".
        QTest::newRow("rest of word kept") << u"aPI_error"_s << u"API Error"_s;
        QTest::newRow("leading separator") << u"_ready"_s << u"Ready"_s;
        // With no word left to show, the key comes back unchanged instead of as an empty name.
        QTest::newRow("only separators") << u"__"_s << u"__"_s;
        QTest::newRow("empty") << QString() << QString();
    }
    void eventNames()
    {
        QFETCH(QString, key);
        QFETCH(QString, name);
        QCOMPARE(MixpanelAnalyticsService::formatEventName(key), name);
    }

    void initializeStartsPlatformAndSession()
    {
        AnalyticsFixture f;
        f.initialize();
        QCOMPARE(f.sink->startCount, 1);
        QVERIFY(QRegularExpression(u"^[0-9a-f]{32}$"_s).match(f.sink->startToken).hasMatch());
        QVERIFY(!f.sink->startTrackAutomaticEvents);
        QVERIFY(!f.sink->startOptedOut);
        QVERIFY(!f.sink->loggingEnabled);

        // Reading the id from the store, not from the service, shows that the start has saved it.
        // The check on the next line has to come before the places below that dereference the
        // optional.
        const auto deviceId = KeyValueStore::instance().getString(u"mixpanel_device_id"_s);
        QVERIFY(deviceId && deviceId->size() == 36);
        QCOMPARE(f.service().deviceId(), deviceId);
        const auto appVersion = EnvConfig::appVersion() + u'+' + EnvConfig::buildNumber();

        const auto &calls = f.sink->calls;
        // The four calls are identify, register and the two tracked events, in that order.
        // Checking the size first keeps the fixed indexes below, up to calls[3] for App Launch,
        // within the list.
        QCOMPARE(calls.size(), 4);
        QCOMPARE(calls[0].op, u"identify"_s);
        QCOMPARE(calls[0].name, *deviceId);
        QCOMPARE(calls[1].op, u"register"_s);
        QCOMPARE(
            calls[1].properties,
            (QVariantMap{{u"device_id"_s, *deviceId}, {u"platform"_s, u"unknown"_s}, {u"app_version"_s, appVersion}}));
        QCOMPARE(f.eventNames(), (QStringList{u"Session Started"_s, u"App Launch"_s}));

        const auto sessionId = f.service().sessionId();
        QVERIFY(sessionId);
        // A session id is the clock's milliseconds, a hyphen and eight hex digits. The virtual
        // clock has not moved since the start, so nowMs() still gives the number used then.
        QVERIFY(QRegularExpression(u"^%1-[0-9a-f]{8}$"_s.arg(f.clock->nowMs())).match(*sessionId).hasMatch());

        const auto launch = calls[3].properties;
        // The whole map is compared, so an unexpected extra key fails as well. No user has been
        // set at this point, hence there is no user_id entry.
        QCOMPARE(launch, (QVariantMap{{u"device_id"_s, *deviceId},
                                      {u"platform"_s, u"unknown"_s},
                                      {u"app_version"_s, appVersion},
                                      {u"session_id"_s, *sessionId},
                                      {u"value"_s, 1.0},
                                      {u"event_key"_s, u"app_launch"_s},
                                      {u"timestamp_ms"_s, f.clock->nowMs()}}));

        // Once started, a second initialize does nothing; a later start (a new
        // service over the same settings) keeps the device id.
        f.initialize();
        QCOMPARE(f.sink->startCount, 1);
        MixpanelAnalyticsService later(f.services.root());
        TaskProbe<void> restart(later.initialize());
        QVERIFY(restart.done());
        QCOMPARE(later.deviceId(), deviceId);
    }

    void callerPropertiesOverwriteCommonOnes()
    {
        AnalyticsFixture f;
        f.initialize();
        // Sets the common user_id that the first event overrides and the second one falls back to.
        // After the start this call tracks an event of its own, so lastEvent() is read only after
        // the later track().
        f.service().setUserId(u"user-1"_s);
        f.service().track(u"custom"_s,
                          {{u"value"_s, u"caller"_s}, {u"event_key"_s, u"other"_s}, {u"user_id"_s, u"u-9"_s}}, 3.0);
        auto props = f.lastEvent().properties;
        QCOMPARE(props.value(u"value"_s), QVariant(u"caller"_s));
        QCOMPARE(props.value(u"event_key"_s), QVariant(u"other"_s));
        QCOMPARE(props.value(u"user_id"_s), QVariant(u"u-9"_s));

        // A null caller value falls away before the merge and leaves the common one.
        f.service().track(u"custom"_s, {{u"user_id"_s, QVariant::fromValue(nullptr)}, {u"gone"_s, QVariant()}}, 2.5);
        props = f.lastEvent().properties;
        QCOMPARE(props.value(u"user_id"_s), QVariant(u"user-1"_s));
        // The caller gave no "value" this time, so the number passed as the last argument, 2.5,
        // shows through.
        QCOMPARE(props.value(u"value"_s), QVariant(2.5));
        QVERIFY(!props.contains(u"gone"_s));
    }

    void valuesAreSanitised()
    {
        AnalyticsFixture f;
        f.initialize();
        // The same wall time is built twice so that only the time specification differs: the UTC
        // one ends in "Z" when written as text, the local one carries no zone mark.
        const QDateTime utc(QDate(2026, 1, 2), QTime(3, 4, 5, 6), Qt::UTC);
        const QDateTime local(QDate(2026, 1, 2), QTime(3, 4, 5, 6), Qt::LocalTime);
        f.service().track(u"shape"_s,
                          {{u"at"_s, utc},
                           {u"local"_s, local},
                           {u"list"_s, QVariantList{1, QVariant(), u"x"_s}},
                           {u"nested"_s, QVariantMap{{u"keep"_s, 1}, {u"drop"_s, QVariant()}, {u"when"_s, utc}}}});
        const auto props = f.lastEvent().properties;
        QCOMPARE(props.value(u"at"_s), QVariant(u"2026-01-02T03:04:05.006Z"_s));
        QCOMPARE(props.value(u"local"_s), QVariant(u"2026-01-02T03:04:05.006"_s));
        const auto list = props.value(u"list"_s).toList();
        // A null inside a list keeps its place, since removing it would shift the items after it.
        // In maps, nested ones included, the entry is dropped instead.
        QCOMPARE(list.size(), 3);
        QVERIFY(list.at(1).isNull());
        QCOMPARE(props.value(u"nested"_s).toMap(),
                 (QVariantMap{{u"keep"_s, 1}, {u"when"_s, u"2026-01-02T03:04:05.006Z"_s}}));
    }

    void eventsBeforeStartAreQueuedUpTo200()
    {
        AnalyticsFixture f;
        for (int i = 0; i < 250; ++i)
            f.service().track(u"early_%1"_s.arg(i), {{u"i"_s, i}});
        // Of the 250 events the first 200 are kept and the last 50, early_200 to early_249, are
        // lost. A full queue refuses new events and does not push out old ones.
        QCOMPARE(f.service().pendingCount(), MixpanelAnalyticsService::kMaxPendingEvents);
        QVERIFY(f.sink->tracked().isEmpty());

        // Moves time between tracking and starting, so the timestamps can tell the two apart: an
        // event stamped when it was tracked would be 5000 ms behind the value expected below.
        f.clock->advance(5000);
        f.initialize();
        const auto events = f.sink->tracked();
        // The two events of the start itself come first and the 200 queued ones follow in their
        // old order, so early_0 is found at index 2 and early_199 at index 201.
        QCOMPARE(events.size(), 202);
        QCOMPARE(events[0].name, u"Session Started"_s);
        QCOMPARE(events[1].name, u"App Launch"_s);
        for (int i = 0; i < 200; ++i) {
            const auto &e = events[i + 2];
            QCOMPARE(e.name, u"Early %1"_s.arg(i));
            QCOMPARE(e.properties.value(u"i"_s), QVariant(i));
            QCOMPARE(e.properties.value(u"session_id"_s), QVariant(*f.service().sessionId()));
            QCOMPARE(e.properties.value(u"timestamp_ms"_s), QVariant(f.clock->nowMs()));
        }
        QCOMPARE(f.service().pendingCount(), 0);
    }

    // A failed start reaches the caller as an exception but leaves the service usable: it stays
    // not ready and goes on queueing, and not even the identify call gets to the sink.
    void failedStartKeepsQueueing()
    {
        AnalyticsFixture f;
        f.sink->startFails = true;
        TaskProbe<void> probe(f.service().initialize());
        QVERIFY(probe.failedWith<std::runtime_error>());
        QVERIFY(!f.service().isReady());
        f.service().track(u"later"_s);
        QCOMPARE(f.service().pendingCount(), 1);
        QVERIFY(f.sink->calls.isEmpty());
    }

    void userIdentity()
    {
        AnalyticsFixture f;
        f.service().setUserId(u"early-user"_s); // kept before the start, nothing sent
        f.initialize();
        QCOMPARE(f.sink->tracked().constFirst().properties.value(u"user_id"_s), QVariant(u"early-user"_s));
        const auto deviceId = *f.service().deviceId();

        // Drops the calls made by the start, so that the indexes below count only what setUserId()
        // sends.
        f.sink->calls.clear();
        f.service().setUserId(u"user-1"_s);
        // The order matters: alias ties the new user id to the device id while the device id is
        // still the current identity, and only then does identify switch over. The event comes
        // last.
        QCOMPARE(f.sink->calls.size(), 4);
        QCOMPARE(f.sink->calls[0].op, u"alias"_s);
        QCOMPARE(f.sink->calls[0].name, u"user-1"_s);
        QCOMPARE(f.sink->calls[0].value, QVariant(deviceId));
        QCOMPARE(f.sink->calls[1].op, u"identify"_s);
        QCOMPARE(f.sink->calls[1].name, u"user-1"_s);
        QCOMPARE(f.sink->calls[2].op, u"set"_s);
        QCOMPARE(f.sink->calls[2].value, QVariant(u"user-1"_s));
        QCOMPARE(f.sink->calls[3].name, u"User Identified"_s);

        // Signing out resets to the device id; later events carry an empty id.
        f.sink->calls.clear();
        f.service().setUserId(QString());
        QCOMPARE(f.sink->calls.size(), 2);
        QCOMPARE(f.sink->calls[0].op, u"reset"_s);
        QCOMPARE(f.sink->calls[1].op, u"identify"_s);
        QCOMPARE(f.sink->calls[1].name, deviceId);
        f.service().track(u"after"_s);
        // The key is present with empty text. Had it been left out, value() would return an
        // invalid QVariant, which does not equal an empty string.
        QCOMPARE(f.lastEvent().properties.value(u"user_id"_s), QVariant(u""_s));
    }

    // Unlike events, person properties set before the start are not queued: after initialize() the
    // sink has seen neither a set nor an increment.
    void personPropertiesNeedAStartedPlatform()
    {
        AnalyticsFixture f;
        f.service().setUserProperties({{u"plan"_s, u"free"_s}});
        f.service().incrementUserProperty(u"sessions"_s);
        f.initialize();
        QVERIFY(f.sink->callsOf(u"set"_s).isEmpty());
        QVERIFY(f.sink->callsOf(u"increment"_s).isEmpty());

        f.service().setUserProperties({{u"plan"_s, u"pro"_s}, {u"nothing"_s, QVariant()}});
        f.service().incrementUserProperty(u"sessions"_s);
        const auto sets = f.sink->callsOf(u"set"_s);
        // Two properties go in but the null one is dropped, which leaves a single set call. The
        // increment below has no amount given and counts as 1.0.
        QCOMPARE(sets.size(), 1);
        QCOMPARE(sets[0].name, u"plan"_s);
        QCOMPARE(f.sink->callsOf(u"increment"_s).constFirst().value, QVariant(1.0));
    }

    void screenIsCarriedByLaterEvents()
    {
        AnalyticsFixture f;
        f.initialize();
        f.service().trackScreen(u"chat_home"_s);
        const auto view = f.lastEvent();
        QCOMPARE(view.name, u"Screen View"_s);
        QCOMPARE(view.properties.value(u"screen_name"_s), QVariant(u"chat_home"_s));
        // The screen is remembered before the event is built, so the Screen View event already
        // carries its own screen as the common "screen" property, next to its "screen_name".
        QCOMPARE(view.properties.value(u"screen"_s), QVariant(u"chat_home"_s));
        QVERIFY(!view.properties.contains(u"previous_screen"_s));

        f.service().trackScreen(u"settings"_s, {{u"previous_screen"_s, u"chat_home"_s}});
        QCOMPARE(f.lastEvent().properties.value(u"previous_screen"_s), QVariant(u"chat_home"_s));
        f.service().track(u"anything"_s);
        QCOMPARE(f.lastEvent().properties.value(u"screen"_s), QVariant(u"settings"_s));
    }

    void helperEvents_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("eventName");
        QTest::newRow("send") << u"send_attempt"_s << u"Chat Message Sent"_s;
        QTest::newRow("received") << u"response_received"_s << u"Chat Response Received"_s;
        QTest::newRow("error") << u"response_error"_s << u"Chat Response Failed"_s;
        // A step without a name of its own ends up under the general event name; the chat_step
        // property checked in the test still tells such steps apart.
        QTest::newRow("other") << u"typing"_s << u"Chat Flow Event"_s;
    }
    void helperEvents()
    {
        QFETCH(QString, step);
        QFETCH(QString, eventName);
        AnalyticsFixture f;
        f.initialize();
        f.service().trackChatMessage(step, {{u"length"_s, 12}});
        QCOMPARE(f.lastEvent().name, eventName);
        QCOMPARE(f.lastEvent().properties.value(u"chat_step"_s), QVariant(step));
        QCOMPARE(f.lastEvent().properties.value(u"length"_s), QVariant(12));
    }

    void errorsAndButtons()
    {
        AnalyticsFixture f;
        f.initialize();
        f.service().trackError(u"Boom"_s, {{u"where"_s, u"chat"_s}});
        auto props = f.lastEvent().properties;
        QCOMPARE(f.lastEvent().name, u"Error"_s);
        QCOMPARE(props.value(u"error_message"_s), QVariant(u"Boom"_s));
        // A plain text error is reported with the type "String", whereas an exception gives its
        // what() text and its class name without the "std::" part.
        QCOMPARE(props.value(u"error_type"_s), QVariant(u"String"_s));
        QCOMPARE(props.value(u"where"_s), QVariant(u"chat"_s));

        f.service().trackError(std::runtime_error("socket closed"));
        props = f.lastEvent().properties;
        QCOMPARE(props.value(u"error_message"_s), QVariant(u"socket closed"_s));
        QCOMPARE(props.value(u"error_type"_s), QVariant(u"runtime_error"_s));

        f.service().trackButtonClick({{u"screen_area"_s, u"composer"_s}});
        QCOMPARE(f.lastEvent().name, u"Button Click"_s);
        // The caller passed other properties but no button, so the default name is filled in; a
        // button given by the caller, as below, wins.
        QCOMPARE(f.lastEvent().properties.value(u"button"_s), QVariant(u"send_message"_s));
        f.service().trackButtonClick({{u"button"_s, u"mic"_s}});
        QCOMPARE(f.lastEvent().properties.value(u"button"_s), QVariant(u"mic"_s));
    }

    void responseTimer()
    {
        AnalyticsFixture f;
        f.initialize();
        // The start has already tracked events of its own, so the timer is judged by the change
        // from this count and not by a total.
        const auto before = f.sink->tracked().size();
        f.service().endTimer(); // nothing running
        QCOMPARE(f.sink->tracked().size(), before);

        f.service().startTimer();
        f.clock->advance(400);
        f.service().startTimer(); // a new start replaces the old one
        f.clock->advance(1234);
        f.service().endTimer();
        const auto timing = f.lastEvent();
        QCOMPARE(timing.name, u"Timing"_s);
        QCOMPARE(timing.properties.value(u"label"_s), QVariant(u"chat_response_time"_s));
        // Only the time since the second start counts: 1234 ms, where a timer that kept its first
        // start would report 400 + 1234 = 1634.
        QCOMPARE(timing.properties.value(u"duration_ms"_s).toLongLong(), 1234);
        QCOMPARE(timing.properties.value(u"value"_s), QVariant(1234.0));

        // Ending the timer also clears it, so a second end adds nothing and the count stays one
        // above where it began.
        f.service().endTimer();
        QCOMPARE(f.sink->tracked().size(), before + 1);
    }
};

// Runs the tests on a QCoreApplication, so no display is needed. The moc include below is required
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestProductAnalytics)
#include "tst_product_analytics.moc"
