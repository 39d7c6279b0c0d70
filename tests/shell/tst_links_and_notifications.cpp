/*
 * Follows outside events to where they end: a page, a stored preference or a backend request.
 * Links come from a fake source, notification taps are raised as signals on the notification
 * service, and the settings and permission controllers are driven directly. The link cases share a
 * fixture that installs the source and a party lookup route; the others set up their own shell
 * and, where needed, a backend. Tasks are awaited through TaskProbe, while effects without a
 * handle are polled or checked after the event loop goes idle. The link and notification services
 * are process-wide, so cases reset them before use.
 */
#include "shell_fixture.h"
#include "task_probe.h"

#include "design/tv_snack_bar.h"
#include "fake_identity_client.h"
#include "foundation/navigation_requests.h"
#include "foundation/notification_api_service.h"
#include "foundation/preferences.h"
#include "platform/link_source.h"
#include "platform/runtime_permissions.h"
#include "routes_notifications.h"
#include "shell/deep_link_service.h"
#include "shell/enhanced_notification_service.h"
#include "shell/notification_permission_controller.h"
#include "shell/notification_settings_controller.h"
#include "test_services.h"

#include <QJsonDocument>
#include <QSignalSpy>

using namespace tovana;
using namespace tovana::test;
using namespace Qt::StringLiterals;

namespace {
// A stand-in backend with a signed-in demo account and a party "PARTY1".
struct LinkFixture
{
    // The backend and shell are declared first, so both are already running when this body
    // replaces the link source. The route handler captures this, so the fixture must stay at one
    // address.
    LinkFixture()
        : links(std::make_shared<FakeLinkSource>())
    {
        // The fake goes in before any test calls init(), so the service listens to it and not to
        // the platform's source.
        LinkSource::setInstance(links);
        DeepLinkService::resetForTesting();
        // The path is recorded before the answer is chosen, so failed lookups count too.
        // /party/info/NOPE does not end in /PARTY1 and gets the 404.
        backend.http().route("GET", u"/party/info/{code}"_s, [this](const standin::Request &r) {
            lookups.append(r.path);
            if (r.path.endsWith(u"/PARTY1"_s))
                return standin::Response::json(QJsonObject{{u"party_id"_s, u"p-1"_s}, {u"intent"_s, u"bible_study"_s}});
            return standin::Response::error(404, u"Party not found"_s);
        });
    }
    // Runs while the members still exist, so the service is reset with its fake source and backend
    // in place. Clearing the source afterwards keeps this fake out of the next test.
    ~LinkFixture()
    {
        DeepLinkService::resetForTesting();
        LinkSource::setInstance(nullptr);
    }
    // Both saves are asynchronous and are awaited, so a link delivered afterwards meets a stored
    // session. QVERIFY returns from this helper only: a failed save marks the test as failed, but
    // the calling test carries on.
    void signIn()
    {
        TaskProbe<void> token(Preferences::instance().saveUserToken(backend->demoToken()));
        QVERIFY(token.wait());
        TaskProbe<void> id(Preferences::instance().saveUserId(backend->demo().userId));
        QVERIFY(id.wait());
    }
    // Reads the preference afresh on each call, which lets QTRY macros poll it. An empty optional
    // means the key is absent, which is different from an empty string.
    std::optional<QString> pending(const QString &key) { return Preferences::instance().getString(key); }

    // Declaration order matters: the backend is built before the shell and destroyed after it.
    TestBackend backend;
    ShellFixture shell;
    std::shared_ptr<FakeLinkSource> links;
    // Lookup paths in order of arrival. An empty list tells a link refused locally from one the
    // backend did not know.
    QStringList lookups;
};
} // namespace

// QTest runs each private slot as a test. A slot with a _data partner runs once per row, so the
// fixtures built in its body are new for each row.
class TestLinksAndNotifications : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void navigatorHelpersAndSignInRedirect()
    {
        TestServices services;
        // Without this reset a navigator left by an earlier test could make the null check below
        // fail. Building the ShellFixture is what makes state() valid.
        AppNavigator::resetForTesting();
        QVERIFY(!AppNavigator::state());
        ShellFixture shell;
        QVERIFY(AppNavigator::state());
        appNavigator().toSettings();
        appNavigator().toTermsAndPrivacy();
        // A missing key would give an invalid QVariant, which differs from QVariant(false), so
        // this also proves that the argument was passed.
        QCOMPARE(AppNavigator::instance().routes().constLast().arguments.value(u"isFirstTime"_s), QVariant(false));
        appNavigator().toChatHomeWrapper(u"About that call"_s);
        // Settings and terms were opened before this, yet one page is left: the helper replaces
        // the whole stack, and so nothing can be popped.
        QCOMPARE(shell.pages(), QStringList{u"ChatHomeWrapper"_s});
        QVERIFY(!AppNavigator::instance().canPop());
        QCOMPARE(AppNavigator::instance().routes().constFirst().arguments.value(u"sessionMessage"_s).toString(),
                 u"About that call"_s);
        // A second page goes on top first, so that the sign-in request is seen to clear the stack
        // and not just swap the root page.
        appNavigator().toProfileEdit();
        NavigationRequests::instance().requestSignIn();
        QCOMPARE(shell.pages(), QStringList{u"UnifiedAuthScreen"_s});
        // The sign-in screen says why the person is there.
        QCOMPARE(AppNavigator::instance().routes().constFirst().arguments.value(u"notice"_s).toString(),
                 NavigationRequests::kSessionEndedText);
    }

    // looksUp says whether the link should reach the party lookup. The refused rows each break one
    // part of a good link: scheme, host, path or code.
    void linkAcceptance_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("looksUp");
        QTest::newRow("site host") << u"https://tovana.ai/join/PARTY1"_s << true;
        // Only the host is in mixed case. The code must still reach the lookup as PARTY1.
        QTest::newRow("web app host, any case") << u"https://APP.Tovana.ai/join/PARTY1"_s << true;
        QTest::newRow("app scheme") << u"tovana://app.tovana.ai/join/PARTY1"_s << true;
        QTest::newRow("other scheme") << u"http://tovana.ai/join/PARTY1"_s << false;
        QTest::newRow("other host") << u"https://evil.example/join/PARTY1"_s << false;
        QTest::newRow("three segments") << u"https://tovana.ai/join/PARTY1/extra"_s << false;
        QTest::newRow("join alone") << u"https://tovana.ai/join"_s << false;
        QTest::newRow("empty code") << u"https://tovana.ai/join/"_s << false;
        // %2F is an encoded slash, so the code is one segment as sent, but decoding gives join, ..
        // and admin. Neither reading may lead to a lookup.
        QTest::newRow("code with a dot") << u"https://tovana.ai/join/..%2Fadmin"_s << false;
        // The 33 characters are plain letters, so length is the only reason to refuse. The + binds
        // tighter than <<, so the link is complete before it enters the row.
        QTest::newRow("code too long") << u"https://tovana.ai/join/"_s + QString(33, u'A') << false;
    }
    // Signs in first because a signed-out link is stored and opens no page. init() has to come
    // before deliver(), or nothing would be listening.
    void linkAcceptance()
    {
        QFETCH(QString, link);
        QFETCH(bool, looksUp);
        LinkFixture f;
        f.signIn();
        DeepLinkService::instance().init();
        f.links->deliver(link);
        if (looksUp) {
            // The page opens only after the lookup has answered, so it is polled. Comparing the
            // full list of lookups then shows that one delivery caused exactly one request.
            QTRY_COMPARE(f.shell.pages().constLast(), u"PartyJoinByCodeScreen"_s);
            QCOMPARE(f.lookups, QStringList{u"/party/info/PARTY1"_s});
            QCOMPARE(AppNavigator::instance().routes().constLast().arguments.value(u"shareCode"_s).toString(),
                     u"PARTY1"_s);
        } else {
            // A refusal gives no signal to wait for. Running the loop until idle gives a wrong
            // lookup the time to show up; checking at once would pass too early.
            pumpIdle();
            QVERIFY(f.lookups.isEmpty());
            QCOMPARE(f.shell.pages(), QStringList{u"Home"_s});
            // A party link of ours whose code is no code says so; other
            // links (other schemes, hosts or paths) pass in silence.
            const auto tag = QString::fromLatin1(QTest::currentDataTag());
            // The expectation hangs on the row names, so renaming either row changes what is
            // checked. A bare /join is not counted here, while /join/ with nothing after the slash
            // is.
            const bool ours = tag == u"empty code"_s || tag == u"code too long"_s;
            QCOMPARE(TvSnackBar::instance().message(), ours ? DeepLinkService::kInvalidPartyLink : QString());
        }
    }

    // A link that launched the app is held by init() until processPendingInitialLink() is called.
    // It then stores the party and leaves the page alone, even with a session present.
    void launchLinkWaitsForTheSplashAndIsStoredForTheGate()
    {
        LinkFixture f;
        f.signIn();
        // Set before init(), which picks the launch link up. A link passed to deliver() takes the
        // warm path instead.
        f.links->launchLink = u"https://tovana.ai/join/PARTY1"_s;
        DeepLinkService::instance().init();
        pumpIdle();
        QVERIFY(f.lookups.isEmpty());
        QVERIFY(DeepLinkService::instance().pendingInitialLink());

        TaskProbe<bool> process(DeepLinkService::instance().processPendingInitialLink());
        QVERIFY(process.wait());
        QVERIFY(process.result());
        // Signed in, but the gate decides: stored, not opened.
        QCOMPARE(f.shell.pages(), QStringList{u"Home"_s});
        // The id and intent come from the lookup's answer, the share code from the link. The party
        // id p-1 and the code PARTY1 are separate values and must not be swapped.
        QCOMPARE(f.pending(u"pending_party_join_id"_s), u"p-1"_s);
        QCOMPARE(f.pending(u"pending_party_join_share_code"_s), u"PARTY1"_s);
        QCOMPARE(f.pending(u"pending_party_join_intent"_s), u"bible_study"_s);

        // The first call used the link up, so a second finds nothing pending and reports false.
        TaskProbe<bool> again(DeepLinkService::instance().processPendingInitialLink());
        QVERIFY(again.wait());
        QVERIFY(!again.result());
    }

    // A failed lookup must also remove what an earlier link stored, or the person would later be
    // led to the old party.
    void unknownCodeClearsEarlierPendingKeys()
    {
        LinkFixture f;
        auto &preferences = Preferences::instance();
        preferences.savePartyJoinId(u"old"_s);
        preferences.savePartyJoinShareCode(u"OLD"_s);
        preferences.savePartyJoinIntent(u"make_friends"_s);
        DeepLinkService::instance().init();
        f.links->deliver(u"https://tovana.ai/join/NOPE"_s);
        // Clearing follows the 404, so it is polled. The share code is then checked without
        // polling, so it must be gone by the time the other two are.
        QTRY_VERIFY(!f.pending(u"pending_party_join_id"_s));
        QTRY_VERIFY(!f.pending(u"pending_party_join_intent"_s));
        QVERIFY(!f.pending(u"pending_party_join_share_code"_s));
        QCOMPARE(TvSnackBar::instance().message(), DeepLinkService::kUnknownPartyLink);
    }

    // The same link opens the join page when signed in. Without a session its party is stored and
    // Home stays the only page.
    void signedOutWarmLinkIsStored()
    {
        LinkFixture f;
        DeepLinkService::instance().init();
        f.links->deliver(u"https://tovana.ai/join/PARTY1"_s);
        QTRY_COMPARE(f.pending(u"pending_party_join_id"_s), u"p-1"_s);
        QCOMPARE(f.shell.pages(), QStringList{u"Home"_s});
    }

    // The repeat window is timed by the manual clock, so no real time has to pass. The first
    // delivery is looked up at 0 ms, the second is dropped at 2999 ms and the third is accepted at
    // 3000 ms. The third comes 1 ms after the dropped one, so a dropped link does not restart the
    // window.
    void duplicatesWithinThreeSecondsAreDropped()
    {
        LinkFixture f;
        ManualClock *clock = &f.shell.services.clock();
        DeepLinkService::instance().init();
        const auto link = u"https://tovana.ai/join/PARTY1"_s;
        f.links->deliver(link);
        clock->advance(2999);
        f.links->deliver(link);
        clock->advance(1);
        f.links->deliver(link);
        QTRY_COMPARE(f.lookups.size(), 2);
        // The poll above stops as soon as two lookups are seen. Pumping once more lets a late
        // third one arrive and fail the next check.
        pumpIdle();
        QCOMPARE(f.lookups.size(), 2);
    }

    // An empty stored column means that no code may be kept. No row signs in, so referral codes
    // are stored without a session.
    void referralCodes_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("stored");
        // The prefix matches in any case, but the code is not converted to capitals before it is
        // stored.
        QTest::newRow("any case, kept as sent") << u"https://tovana.ai/?ref=tovana-abc12"_s << u"tovana-abc12"_s;
        QTest::newRow("ref wins over invite") << u"https://tovana.ai/x?ref=TOVANA-R&invite=TOVANA-I"_s << u"TOVANA-R"_s;
        QTest::newRow("invite") << u"https://tovana.ai/x?invite=TOVANA-I"_s << u"TOVANA-I"_s;
        QTest::newRow("wrong prefix") << u"https://tovana.ai/?ref=XYZ"_s << QString();
        // This host is accepted for party links but not for referral codes, so the two kinds of
        // link have separate host rules.
        QTest::newRow("web app host") << u"https://app.tovana.ai/?ref=TOVANA-A"_s << QString();
        // The prefix is right, but its 7 characters and the 60 after it make 67, which is refused
        // and not cut short.
        QTest::newRow("overlong") << u"https://tovana.ai/?ref=TOVANA-"_s + QString(60, u'x') << QString();
    }
    void referralCodes()
    {
        QFETCH(QString, link);
        QFETCH(QString, stored);
        LinkFixture f;
        DeepLinkService::instance().init();
        f.links->deliver(link);
        pumpIdle();
        // An absent key becomes a null QString, which compares equal to the empty expectation. An
        // empty stored string would pass as well.
        QCOMPARE(f.pending(u"referral_code"_s).value_or(QString()), stored);
    }

    // The expected map lists only the arguments worth checking. An empty map checks the page
    // alone.
    void tapRoutes_data()
    {
        QTest::addColumn<QString>("tap");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QVariantMap>("expected");
        // The channel id c1 is the last segment of the ARN. The tap carries no sender name, so the
        // contact name falls back to "Message".
        QTest::newRow("dm with arn") << u"dm-arn"_s << u"DmChatScreen"_s
                                     << QVariantMap{{u"contactName"_s, u"Message"_s},
                                                    {u"contactAvatar"_s, QString()},
                                                    {u"channelArn"_s, u"arn:aws:chime:app/channel/c1"_s},
                                                    {u"channelId"_s, u"c1"_s},
                                                    {u"otherUserId"_s, u"u-2"_s}};
        // A plain channel id must not be passed on as an ARN. The invalid QVariant is what value()
        // gives for a missing key.
        QTest::newRow("dm plain") << u"dm"_s << u"DmChatScreen"_s
                                  << QVariantMap{{u"contactName"_s, u"Ann"_s}, {u"channelArn"_s, QVariant()}};
        QTest::newRow("party") << u"party"_s << u"PartyLobbyScreen"_s
                               << QVariantMap{{u"intent"_s, u"make_friends"_s}, {u"partyId"_s, u"p-9"_s}};
        QTest::newRow("friend request") << u"friends"_s << u"FriendsScreen"_s << QVariantMap{{u"initialTab"_s, 1}};
        QTest::newRow("missed call") << u"missed"_s << u"DmChatScreen"_s
                                     << QVariantMap{{u"contactName"_s, u"Missed Call"_s}, {u"otherUserId"_s, u"u-3"_s}};
        QTest::newRow("chat home") << u"chat_home"_s << u"ChatHomeWrapper"_s << QVariantMap{};
        QTest::newRow("room browser") << u"room_browser"_s << u"RoomBrowserScreen"_s << QVariantMap{};
        QTest::newRow("surge") << u"surge"_s << u"ConnectHomeScreenV2"_s
                               << QVariantMap{{u"takesKeyboardFocus"_s, false}};
    }
    void tapRoutes()
    {
        QFETCH(QString, tap);
        QFETCH(QString, page);
        QFETCH(QVariantMap, expected);
        TestServices services;
        ShellFixture shell;
        // The reset comes before the callbacks are installed, so they are connected to the same
        // service that emits below.
        EnhancedNotificationService::resetForTesting();
        QObject root;
        installNotificationTapCallbacks(&root);
        auto &service = EnhancedNotificationService::instance();
        // Emitting the signals directly starts the test behind the parsing of a notification. The
        // last branch passes the row's own tap name on as the engagement destination.
        if (tap == u"dm-arn"_s)
            Q_EMIT service.directMessageTapped(u"arn:aws:chime:app/channel/c1"_s, u"u-2"_s, QString());
        else if (tap == u"dm"_s)
            Q_EMIT service.directMessageTapped(u"c1"_s, u"u-2"_s, u"Ann"_s);
        else if (tap == u"party"_s)
            Q_EMIT service.partyInviteTapped(u"p-9"_s);
        else if (tap == u"friends"_s)
            Q_EMIT service.friendRequestTapped();
        else if (tap == u"missed"_s)
            Q_EMIT service.missedCallTapped(u"u-3"_s, QString());
        else if (tap == u"surge"_s)
            Q_EMIT service.surgeTapped();
        else
            Q_EMIT service.engagementTapped(tap);
        // There is no wait here, so the page has to be pushed while the signal is being emitted.
        // Home stays underneath for the way back.
        QCOMPARE(shell.pages(), (QStringList{u"Home"_s, page}));
        const auto arguments = AppNavigator::instance().routes().constLast().arguments;
        // Only the expected keys are compared, so extra arguments on the route do not fail a row.
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(arguments.value(it.key()), it.value());
        EnhancedNotificationService::resetForTesting();
    }

    void unknownEngagementPopsToFirstAndNoNavigatorDoesNothing()
    {
        TestServices services;
        ShellFixture shell;
        EnhancedNotificationService::resetForTesting();
        QObject root;
        installNotificationTapCallbacks(&root);
        auto &service = EnhancedNotificationService::instance();
        AppNavigator::instance().push(u"A"_s);
        AppNavigator::instance().push(u"B"_s);
        // This differs from the known chat_home in its capitals alone, so destinations match by
        // exact case. As an unknown one it takes the stack from Home, A, B back to Home.
        Q_EMIT service.engagementTapped(u"Chat_Home"_s);
        QCOMPARE(shell.pages(), QStringList{u"Home"_s});
        // With no navigator attached, a tap must be dropped without a crash and without adding a
        // page.
        AppNavigator::instance().detach();
        Q_EMIT service.friendRequestTapped();
        QCOMPARE(shell.pages(), QStringList{u"Home"_s});
        EnhancedNotificationService::resetForTesting();
    }

    // On the desktop each call must still finish, so callers need no platform check. Registration
    // reports false, stores no device token and sends no request.
    void desktopPushNeverRegisters()
    {
        TestBackend backend;
        ShellFixture shell;
        EnhancedNotificationService::resetForTesting();
        auto &service = EnhancedNotificationService::instance();
        TaskProbe<void> init(service.initialize());
        QVERIFY(init.wait());
        TaskProbe<std::optional<bool>> permission(service.requestPermissions());
        QVERIFY(permission.wait());
        // An optional holding false is a definite refusal; an empty optional would not compare
        // equal to it.
        QCOMPARE(permission.result(), std::optional<bool>(false));
        TaskProbe<bool> registered(service.registerDevice());
        QVERIFY(registered.wait());
        QVERIFY(!registered.result());
        QVERIFY(!Preferences::instance().getString(u"device_token"_s));
        QVERIFY(backend.http().requestsTo(u"/notifications/register"_s).isEmpty());
    }

    void preferenceRecordDefaultsAndRegistrationBody()
    {
        // The record starts from defaults, takes over the keys it knows and drops the rest:
        // weekly_insights turns false and unknown_key does not appear.
        const auto record = NotificationApiService::preferenceRecord(
            {{u"weekly_insights"_s, false}, {u"unknown_key"_s, true}});
        // The whole object is compared, so notification_skipped_at must be present as JSON null.
        // Leaving it out would fail.
        QCOMPARE(record, (QJsonObject{{u"session_reminders"_s, true},
                                      {u"weekly_insights"_s, false},
                                      {u"important_updates"_s, true},
                                      {u"min_days_between"_s, 2},
                                      {u"has_seen_notification_screen"_s, false},
                                      {u"notification_skipped_at"_s, QJsonValue()},
                                      {u"notifications_enabled"_s, false}}));
        // An absent first argument leaves its key out altogether instead of sending null. keys()
        // returns sorted names, so the expected list is alphabetical.
        QCOMPARE(NotificationApiService::registrationBody(std::nullopt, u"t"_s).keys(),
                 (QStringList{u"deviceToken"_s, u"platform"_s}));
    }

    void updatePreferencesNeedsAUserAndUsesTheSessionToken()
    {
        TestBackend backend;
        ShellFixture shell;
        EnhancedNotificationService::resetForTesting();
        // Without a stored user the update gives up before any request is made, which the empty
        // request list confirms.
        TaskProbe<bool> noUser(EnhancedNotificationService::instance().updatePreferences({}));
        QVERIFY(noUser.wait());
        QVERIFY(!noUser.result());
        QVERIFY(backend.http().requestsTo(u"/notifications/preferences"_s).isEmpty());

        TaskProbe<void> token(Preferences::instance().saveUserToken(backend->demoToken()));
        QVERIFY(token.wait());
        TaskProbe<void> id(Preferences::instance().saveUserId(backend->demo().userId));
        QVERIFY(id.wait());
        TaskProbe<bool> sent(
            EnhancedNotificationService::instance().updatePreferences({{u"weekly_insights"_s, false}}));
        QVERIFY(sent.wait());
        QVERIFY(sent.result());
        // The count covers the whole test, so it also shows that the refused first call logged no
        // event.
        QCOMPARE(shell.events(u"notification_preferences_updated"_s).size(), 1);
    }

    void settingsScreenOnTheDesktop()
    {
        TestBackend backend;
        ShellFixture shell;
        EnhancedNotificationService::resetForTesting();
        NotificationSettingsController controller;
        TaskProbe<void> load(controller.loadSettings());
        QVERIFY(load.wait());
        QVERIFY(!controller.isLoading());
        QVERIFY(!controller.notificationsEnabled());
        // The three kinds default to on even while notifications as a whole are off.
        QVERIFY(controller.sessionReminders() && controller.weeklyInsights() && controller.importantUpdates());

        TaskProbe<void> enable(controller.enableNotifications());
        QVERIFY(enable.wait());
        // The desktop shows no notifications: said so, not a permission to find in settings.
        QCOMPARE(TvSnackBar::instance().message(), NotificationSettingsController::kNotShownHere);
        QVERIFY(!controller.notificationsEnabled());
        // This tests the optional and not the bool in it: the failed attempt must leave the key
        // unset. Turning notifications off below does store false.
        QVERIFY(!Preferences::instance().getBool(u"notifications_enabled"_s));

        controller.toggleNotifications(false);
        QCOMPARE(TvSnackBar::instance().message(), u"Notifications disabled"_s);
        QCOMPARE(Preferences::instance().getBool(u"notifications_enabled"_s), std::optional<bool>(false));

        // The change is kept on the device even with notifications off. The logged event names the
        // setting without its notification_ prefix.
        TaskProbe<void> change(controller.runUpdatePreference(u"notification_weekly_insights"_s, false));
        QVERIFY(change.wait());
        QCOMPARE(Preferences::instance().getBool(u"notification_weekly_insights"_s), std::optional<bool>(false));
        QCOMPARE(shell.events(u"notification_toggle_changed"_s).constLast().value(u"setting"_s).toString(),
                 u"weekly_insights"_s);
        // Notifications are off: nothing goes to the backend.
        QVERIFY(backend.http().requestsTo(u"/notifications/preferences"_s).isEmpty());
    }

    void aKindChangeKeepsTheOtherBackendValues()
    {
        TestBackend backend;
        ShellFixture shell;
        // Permission is granted through a fake installed before the controller loads, because the
        // desktop would otherwise report notifications as off.
        auto permissions = std::make_shared<FakeRuntimePermissions>();
        permissions->notification = RuntimePermissions::Status::Granted;
        RuntimePermissions::setInstance(permissions);
        EnhancedNotificationService::resetForTesting();
        TaskProbe<void> token(Preferences::instance().saveUserToken(backend->demoToken()));
        QVERIFY(token.wait());
        TaskProbe<void> id(Preferences::instance().saveUserId(backend->demo().userId));
        QVERIFY(id.wait());
        auto *area = backend->area<standin::NotificationsArea>();
        // The edited values all differ from the defaults, for instance 30 against 2 for
        // min_days_between. A change that sent a fresh default record would therefore be noticed.
        auto stored = area->preferencesOf(backend->demo().userId);
        stored.insert(u"min_days_between"_s, 30);
        stored.insert(u"has_seen_notification_screen"_s, true);
        stored.insert(u"notification_skipped_at"_s, u"2024-05-01T10:00:00"_s);
        stored.insert(u"notifications_enabled"_s, true);
        area->preferences.insert(backend->demo().userId, stored);

        NotificationSettingsController controller;
        TaskProbe<void> load(controller.loadSettings());
        QVERIFY(load.wait());
        QVERIFY(controller.notificationsEnabled());
        controller.updatePreference(u"notification_important_updates"_s, false);
        // The count runs from the start of the test and so includes requests made while loading.
        QTRY_COMPARE(backend.http().requestsTo(u"/notifications/preferences"_s).size(), 2);
        // Its answer is in before the backend goes: otherwise the change would
        // still be waiting to try again when the test ends.
        QTRY_COMPARE(shell.events(u"notification_preferences_updated"_s).size(), 1);
        const auto after = area->preferencesOf(backend->demo().userId);
        QCOMPARE(after.value(u"important_updates"_s).toBool(), false);
        QCOMPARE(after.value(u"min_days_between"_s).toInt(), 30);
        QCOMPARE(after.value(u"has_seen_notification_screen"_s).toBool(), true);
        QCOMPARE(after.value(u"notification_skipped_at"_s).toString(), u"2024-05-01T10:00:00"_s);
        QCOMPARE(after.value(u"notifications_enabled"_s).toBool(), true);
        // The fake is process-wide and would otherwise grant permission to the tests that follow.
        RuntimePermissions::setInstance(nullptr);
    }

    // Takes both ways out of the permission screen with one controller: enabling, which is denied
    // here, and skipping. Both have to end on the chat home.
    void permissionScreenDeniedAndSkip()
    {
        TestBackend backend;
        ShellFixture shell;
        EnhancedNotificationService::resetForTesting();
        NotificationPermissionController controller;
        controller.setFromOnboarding(true);
        // The spy is connected before the attempt so that it cannot miss the signal.
        QSignalSpy denied(&controller, &NotificationPermissionController::permissionDenied);
        TaskProbe<void> enable(controller.runEnable());
        QVERIFY(enable.wait());
        QCOMPARE(denied.size(), 1);
        QVERIFY(!controller.isLoading());
        auto &preferences = Preferences::instance();
        QCOMPARE(preferences.getBool(u"notifications_enabled"_s), std::optional<bool>(false));
        QCOMPARE(preferences.getBool(u"has_seen_notification_screen"_s), std::optional<bool>(true));
        QCOMPARE(shell.events(u"notification_permission_denied"_s).constFirst().value(u"from_onboarding"_s).toBool(),
                 true);
        // The denial is saved at once, but the page changes only when the person acknowledges it.
        QCOMPARE(shell.pages(), QStringList{u"Home"_s});
        controller.acknowledgeDenied();
        QCOMPARE(shell.pages(), QStringList{u"ChatHomeWrapper"_s});

        // Skipping tells the backend, with the session's token.
        TaskProbe<void> token(preferences.saveUserToken(backend->demoToken()));
        QVERIFY(token.wait());
        TaskProbe<void> id(preferences.saveUserId(backend->demo().userId));
        QVERIFY(id.wait());
        // The denied path already ended on ChatHomeWrapper. Starting again from another page makes
        // the check after the skip prove that skipping navigates by itself.
        AppNavigator::instance().attach(u"NotificationPermissionScreen"_s);
        TaskProbe<void> skip(controller.runSkip());
        QVERIFY(skip.wait());
        QCOMPARE(shell.pages(), QStringList{u"ChatHomeWrapper"_s});
        const auto sent = backend->area<standin::NotificationsArea>()->preferencesOf(backend->demo().userId);
        // Skipping stretches the interval to 30 from the default of 2 and switches session
        // reminders off, which are on by default.
        QCOMPARE(sent.value(u"min_days_between"_s).toInt(), 30);
        QCOMPARE(sent.value(u"session_reminders"_s).toBool(), false);
        QVERIFY(!sent.value(u"notification_skipped_at"_s).toString().isEmpty());
        QCOMPARE(preferences.getBool(u"notification_permission_asked"_s), std::optional<bool>(true));
    }
};

// Runs with a QCoreApplication and needs no display. The moc file is included below because the
// Q_OBJECT class lives in a source file.
QTEST_GUILESS_MAIN(TestLinksAndNotifications)
#include "tst_links_and_notifications.moc"
