#include "../foundation/account_fixture.h"

#include "account/banned_user_controller.h"
#include "account/developer_options_controller.h"
#include "account/language_picker_controller.h"
#include "account/personal_data_controller.h"
#include "account/response_pace_controller.h"
#include "account/settings_controller.h"
#include "foundation/api_endpoint_manager.h"
#include "foundation/feature_flags.h"
#include "foundation/language_provider.h"
#include "foundation/toast_hub.h"
#include "platform/secure_store.h"
#include "routes_account.h"
#include "shell/app_navigator.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

// QTest::addColumn and QFETCH carry the cells of a data table in QVariant, so the types used as
// columns are registered here. The macro has to stand at global scope, before the using directives
// and the unnamed namespace.
Q_DECLARE_METATYPE(tovana::standin::Response)
Q_DECLARE_METATYPE(tovana::BanStatus)
Q_DECLARE_METATYPE(std::optional<qint64>)

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

namespace {

// Runs a coroutine to its end from ordinary test code and hands back what it returned. It suits
// only tasks that finish without help: one that waits on the virtual clock needs a TaskProbe or
// awaitInVirtualTime, so that the test can move the time.
template<typename T>
T finishTask(QCoro::Task<T> task)
{
    TaskProbe<T> probe(std::move(task));
    // A timeout ends the whole test program. QVERIFY can't be used here, because it leaves the
    // function with a bare return and this function may have to return a value.
    if (!probe.wait())
        qFatal("task did not finish");
    if constexpr (!std::is_void_v<T>)
        return probe.result();
    else
        probe.result();
}

// Reduces the sections to their headings, in order, so that one list comparison checks both which
// sections exist and how they are sorted. A section without a heading gives an empty string and
// still counts.
QStringList headingsOf(const QVariantList &sections)
{
    QStringList out;
    for (const auto &section : sections)
        out << section.toMap().value(u"heading"_s).toString();
    return out;
}

// The toasts a hub showed, as "type:message".
struct ToastLog
{
    // The spy starts to listen here, so the log has to be made before the action under test.
    // Toasts shown earlier are missed.
    explicit ToastLog(ToastHub &hub)
        : spy(&hub, &ToastHub::toastRequested)
    {
    }
    [[nodiscard]] QStringList all() const
    {
        QStringList out;
        // The signal carries the message first and the type second, and the entry turns them
        // round. The number is filled in before the message, so a percent sign inside a message
        // can't be taken for a placeholder.
        for (const auto &args : spy)
            out << u"%1:%2"_s.arg(int(args.at(1).value<ToastHub::Type>())).arg(args.at(0).toString());
        return out;
    }
    // Builds an expected entry in the same form as all(), with the type as its number, so that
    // type and text are compared together as one string.
    static QString of(ToastHub::Type type, const QString &message) { return u"%1:%2"_s.arg(int(type)).arg(message); }
    // Open to the tests, which also wait on its size while a coroutine is still running.
    QSignalSpy spy;
};

} // namespace

// Qt Test finds the private slots by name. A slot ending in _data fills the table for the slot of
// the same name without the ending, which then runs once for each row.
class TestAccountScreens : public QObject
{
    Q_OBJECT

    std::unique_ptr<AccountFixture> _f;

    // This and the accessors below go through _f, so they work only between init() and cleanup().
    AppServices &root() { return _f->services.root(); }
    Preferences &preferences() { return root().preferences(); }
    RecordingAnalyticsSink &analytics() { return _f->services.analytics(); }
    standin::AccountArea &accountArea() { return *_f->backend->area<standin::AccountArea>(); }

private Q_SLOTS:
    // Qt Test calls this before each test function and before each row of a data table, so rows
    // don't see each other's preferences, requests or events.
    void init()
    {
        _f = std::make_unique<AccountFixture>();
        _f->services.startAnalytics();
        // Several tests spy on the navigator's signals and need one to exist. One that the fixture
        // has already set is kept.
        if (!root().navigator())
            root().setNavigator(std::make_shared<AppNavigator>(nullptr));
        // These two live outside the fixture, so a new fixture alone would not bring them back to
        // their defaults.
        FeatureFlags::resetForTesting();
        ApiEndpointManager::instance().resetForTesting();
    }
    // Runs after a failed test as well, so a check that returns early leaves no override behind
    // for the next one.
    void cleanup()
    {
        // An empty optional takes the override away, which is different from false, the value that
        // forces a release build.
        SettingsController::setDeveloperBuildForTesting(std::nullopt);
        FeatureFlags::resetForTesting();
        ApiEndpointManager::instance().resetForTesting();
        _f.reset();
    }

    // ---- settings ----

    void settingsSections_data()
    {
        QTest::addColumn<bool>("developer");
        QTest::addColumn<QStringList>("headings");
        QTest::newRow("developer build") << true
                                         << QStringList{u"AI & Experience"_s, u"Account"_s, u"Preferences"_s,
                                                        u"Developer"_s};
        QTest::newRow("release build") << false << QStringList{u"AI & Experience"_s, u"Account"_s, u"Preferences"_s};
    }
    void settingsSections()
    {
        QFETCH(bool, developer);
        // Set before the controller is made, so that its sections are built for the wanted kind of
        // build from the start.
        SettingsController::setDeveloperBuildForTesting(developer);
        SettingsController settings;
        settings.setServices(&root());
        // QTEST compares with the named column of the current row, which is why headings is never
        // fetched.
        QTEST(headingsOf(settings.sections()), "headings");

        // The developer options cannot be opened from a release build's list.
        QSignalSpy pushes(root().navigator(), &AppNavigator::pushRequested);
        settings.open(u"developer_options"_s);
        // With the developer build the key pushes one page. With the release build the same call
        // pushes nothing, so hiding the section is not the only barrier.
        QCOMPARE(pushes.size(), developer ? 1 : 0);
    }

    // Each row pairs the key that a settings row passes to open() with the name of the screen it
    // has to lead to.
    void settingsRowsOpenTheirScreens_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("screen");
        QTest::newRow("pace") << u"response_pace"_s << u"ResponsePaceSettingsScreen"_s;
        QTest::newRow("personal") << u"personal_data"_s << u"PersonalDataScreen"_s;
        QTest::newRow("language") << u"language_preferences"_s << u"ModernLanguagePickerScreen"_s;
        QTest::newRow("notifications") << u"notifications"_s << u"NotificationSettingsScreen"_s;
        QTest::newRow("developer") << u"developer_options"_s << u"DeveloperOptionsScreen"_s;
    }
    void settingsRowsOpenTheirScreens()
    {
        QFETCH(QString, key);
        QFETCH(QString, screen);
        // The developer_options row opens nothing in a release build, so all rows run as a
        // developer build.
        SettingsController::setDeveloperBuildForTesting(true);
        SettingsController settings;
        settings.setServices(&root());
        QSignalSpy pushes(root().navigator(), &AppNavigator::pushRequested);
        settings.open(key);
        QCOMPARE(pushes.size(), 1);
        // The first argument of pushRequested is the name of the screen.
        QCOMPARE(pushes.first().at(0).toString(), screen);
        const auto events = analytics().propertiesWithKey(u"settings_navigation"_s);
        // One tap must be reported once, with the key and the screen that was really pushed.
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.first().value(u"setting_item"_s).toString(), key);
        QCOMPARE(events.first().value(u"destination_screen"_s).toString(), screen);
        QCOMPARE(events.first().value(u"source"_s).toString(), u"settings_screen"_s);
    }

    void settingsTextsFollowTheLanguage()
    {
        SettingsController settings;
        settings.setServices(&root());
        QSignalSpy changed(&settings, &SettingsController::sectionsChanged);
        finishTask(root().languageProvider().changeLanguage(u"de"_s));
        // The controller has to announce the change itself, otherwise a page bound to the sections
        // would keep the old texts.
        QVERIFY(!changed.isEmpty());
        // Index 1 is the Account section, after AI & Experience, in both kinds of build. Its first
        // row is the one for personal data.
        const auto account = settings.sections().at(1).toMap().value(u"rows"_s).toList().first().toMap();
        // Compared with the language provider's own text and not with a German literal, so a
        // reworded translation doesn't break the test.
        QCOMPARE(account.value(u"title"_s).toString(), root().languageProvider().text(u"personal_data"_s));
    }

    // ---- developer options ----

    void developerDefaults()
    {
        DeveloperOptionsController developer;
        developer.setServices(&root());
        developer.load();
        QCOMPARE(developer.endpointVersion(), u"v3"_s); // the version the chat uses
        QVERIFY(!developer.mockMatching() && !developer.alwaysShowIntake() && !developer.dmMockData());
    }

    // The option is the name reported to analytics, and the key is where the preference is stored.
    // The dm_mock_data row is checked through FeatureFlags instead of its key.
    void developerSwitches_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("key");
        QTest::newRow("mock matching") << u"mock_matching_mode"_s << u"connect_mock_matching_mode"_s;
        QTest::newRow("always intake") << u"always_show_intake"_s << u"dev_always_show_intake"_s;
        QTest::newRow("dm mock data") << u"dm_mock_data"_s << u"ff_dm_mock_data"_s;
    }
    void developerSwitches()
    {
        QFETCH(QString, option);
        QFETCH(QString, key);
        DeveloperOptionsController developer;
        developer.setServices(&root());
        // The first two switches are plain calls that are done on return. The sample-data switch
        // is a coroutine and has to be run to its end before anything is checked.
        const auto flip = [&](bool value) {
            if (option == u"mock_matching_mode"_s)
                developer.toggleMockMatchingMode(value);
            else if (option == u"always_show_intake"_s)
                developer.toggleAlwaysShowIntake(value);
            else
                finishTask(developer.changeDmMockData(value));
        };
        flip(true);
        if (option == u"dm_mock_data"_s)
            QVERIFY(FeatureFlags::isDmMockDataEnabled() && FeatureFlags::overrides().value(u"dm_mock_data"_s));
        else
            QCOMPARE(preferences().getBool(key), std::optional<bool>(true));
        // Reads the same setting through its typed getter, which must agree with the raw key that
        // was checked above.
        if (option == u"mock_matching_mode"_s)
            QVERIFY(preferences().getMockMatchingMode());

        flip(false);
        // The sample-data switch falls back to its default instead of storing false.
        if (option == u"dm_mock_data"_s) {
            QVERIFY(!FeatureFlags::overrides().contains(u"dm_mock_data"_s));
            QVERIFY(!FeatureFlags::isDmMockDataEnabled());
        } else {
            QCOMPARE(preferences().getBool(key), std::optional<bool>(false));
        }
        // Two flips give two events in the order of the flips, first true and then false.
        const auto events = analytics().propertiesWithKey(u"developer_option_toggled"_s);
        QCOMPARE(events.size(), 2);
        QCOMPARE(events.at(0).value(u"option"_s).toString(), option);
        QCOMPARE(events.at(0).value(u"new_value"_s).toBool(), true);
        QCOMPARE(events.at(1).value(u"new_value"_s).toBool(), false);
    }

    // A change has to arrive in three places: the manager that holds the current version, the
    // stored preference and the controller's own property.
    void developerEndpointVersion()
    {
        DeveloperOptionsController developer;
        developer.setServices(&root());
        finishTask(developer.changeEndpointVersion(u"v2"_s));
        QCOMPARE(ApiEndpointManager::instance().currentVersion(), u"v2"_s);
        QCOMPARE(preferences().getString(u"api_endpoint_version"_s), u"v2"_s);
        QCOMPARE(developer.endpointVersion(), u"v2"_s);
        const auto events = analytics().propertiesWithKey(u"api_endpoint_version_changed"_s);
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.first().value(u"new_version"_s).toString(), u"v2"_s);
    }

    // ---- personal data ----

    void nameLoadsFromTheBackendElseStored()
    {
        PersonalDataController data;
        data.setServices(&root());
        finishTask(data.loadUserName());
        QCOMPARE(data.firstName(), _f->backend->demo().firstName);

        _f->backend.http().route("GET", u"/getUserInfo"_s,
                                 [](const standin::Request &) { return standin::Response::error(500, u"down"_s); });
        preferences().saveName(u"Ada King Lovelace"_s);
        // A second controller is used so that the name loaded by the first can't be mistaken for
        // the stored one.
        PersonalDataController fallback;
        fallback.setServices(&root());
        finishTask(fallback.loadUserName());
        // The stored name is a single string that is cut at the first space: "Ada King Lovelace"
        // gives "Ada" and keeps "King Lovelace" together as the last name.
        QCOMPARE(fallback.firstName(), u"Ada"_s);
        QCOMPARE(fallback.lastName(), u"King Lovelace"_s);
    }

    void nameUpdate_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<int>("requests");
        const auto success = ToastLog::of(ToastHub::Type::Success, u"Name updated successfully!"_s);
        const auto failure = ToastLog::of(ToastHub::Type::Error, u"Failed to update name. Please try again."_s);
        // The spaces around both parts are cut before saving: "  Robin " and "Hood " become "Robin
        // Hood".
        QTest::newRow("saved") << 200 << u"  Robin "_s << u"Robin Hood"_s << success << 1;
        QTest::newRow("refused") << 500 << u"Robin"_s << u"Old Name"_s << failure << 1;
        // The service does not answer at all: said as such.
        QTest::newRow("unreachable")
            << 0 << u"Robin"_s << u"Old Name"_s
            << ToastLog::of(ToastHub::Type::Error,
                            u"Couldn't update your name: the service can't be reached. Please try again later."_s)
            << 0;
        // A name of spaces is empty once trimmed. It is turned down on the device with a warning,
        // so no request goes out and the old name stays.
        QTest::newRow("blank first name")
            << 200 << u"   "_s << u"Old Name"_s
            << ToastLog::of(ToastHub::Type::Warning, u"First name cannot be empty"_s) << 0;
    }
    void nameUpdate()
    {
        QFETCH(int, status);
        QFETCH(QString, first);
        if (status == 0) {
            _f->backend->setDown(true);
        } else if (status != 200) {
            _f->backend.http().route("PATCH", u"/updateUserInfo"_s, [status](const standin::Request &) {
                return standin::Response::error(status, u"No"_s);
            });
        }
        // Gives the failing rows a name to keep. Only the saved row may replace it.
        preferences().saveName(u"Old Name"_s);
        ToastLog toasts(root().toastHub());
        PersonalDataController data;
        data.setServices(&root());
        // The retries of a service that does not answer wait on the virtual clock.
        awaitInVirtualTime(_f->services.clock(), data.updateUserName(first, u"Hood "_s));
        QVERIFY(!data.isUpdating());
        QTEST(preferences().getName().value_or(QString()), "stored");
        QFETCH(QString, toast);
        // value(0) gives an empty string when no toast was shown, so the comparison fails cleanly
        // instead of reading past the end of the list.
        QCOMPARE(toasts.all().value(0), toast);
        // The refused row expects one request, so an update that the backend answers with 500
        // isn't sent again.
        QTEST(int(_f->backend.http().requestsTo(u"/updateUserInfo"_s).size()), "requests");
        _f->backend->setDown(false);
    }

    void deletionWipesThePerson()
    {
        // An empty handler stands for an identity service that deletes the user without trouble.
        // The failure test throws from the same hook.
        _f->identity->onDeleteUser = [] {};
        // Seeds values of several kinds, so that the wipe is shown to cover the name, the pace,
        // the ban status and the picture. The language is seeded to show what must survive.
        preferences().saveName(u"Demo User"_s);
        preferences().setInt(u"response_pace_level"_s, 1);
        preferences().setString(u"ban_status_cached"_s, u"{}"_s);
        preferences().setString(u"profile_image_url"_s, u"https://images.tovana.local/demo.jpg"_s);
        preferences().saveLanguageCode(u"fr"_s);
        QSignalSpy cleared(root().navigator(), &AppNavigator::clearAndPushRequested);
        ToastLog toasts(root().toastHub());

        PersonalDataController data;
        data.setServices(&root());
        finishTask(data.deleteUserAccount());
        QVERIFY(_f->identity->calls.contains(u"deleteUser"_s));
        QVERIFY(!data.isDeleting());
        for (const auto &key : {u"user_name"_s, u"user_id"_s, u"ban_status_cached"_s, u"profile_image_url"_s})
            QVERIFY2(!preferences().getString(key), qPrintable(key));
        // The pace is stored as a number, so it is checked apart from the strings in the loop
        // above.
        QVERIFY(!preferences().getInt(u"response_pace_level"_s));
        // The token lives in the secure store and not in the preferences, so clearing the
        // preferences alone would leave it behind.
        QVERIFY(!finishTask(root().secureStore().read(u"user_token"_s)));
        QCOMPARE(preferences().getLanguageCode(), u"fr"_s); // the device's own setting stays
        QCOMPARE(cleared.size(), 1);
        QCOMPARE(cleared.first().at(0).toString(), u"UnifiedAuthScreen"_s);
        // The sign-in screen says why the person is back there.
        QCOMPARE(toasts.all(), QStringList{ToastLog::of(ToastHub::Type::Success, u"Your account has been deleted"_s)});
    }

    // When the identity service throws, the deletion stops before anything is wiped: the name
    // stays, no page is changed, and the exception's own text becomes the toast.
    void deletionFailureKeepsEverything()
    {
        _f->identity->onDeleteUser = [] { throw AuthException(u"Network error while deleting"_s); };
        preferences().saveName(u"Demo User"_s);
        ToastLog toasts(root().toastHub());
        QSignalSpy cleared(root().navigator(), &AppNavigator::clearAndPushRequested);
        PersonalDataController data;
        data.setServices(&root());
        // Placed after setServices(), so it counts only the changes that the deletion itself
        // makes.
        QSignalSpy deleting(&data, &PersonalDataController::isDeletingChanged);
        finishTask(data.deleteUserAccount());
        QCOMPARE(deleting.size(), 2); // the loading cover came and went
        QVERIFY(!data.isDeleting());
        QCOMPARE(preferences().getName(), u"Demo User"_s);
        QCOMPARE(toasts.all(), QStringList{ToastLog::of(ToastHub::Type::Error, u"Network error while deleting"_s)});
        QCOMPARE(cleared.size(), 0);
    }

    // ---- language ----

    void languageChoice()
    {
        ToastLog toasts(root().toastHub());
        LanguagePickerController picker;
        picker.setServices(&root());
        picker.load();
        QCOMPARE(picker.selectedCode(), u"en"_s);
        QSignalSpy close(&picker, &LanguagePickerController::closeRequested);

        // Held in a probe because the coroutine stays suspended after the toast until the virtual
        // clock has passed the closing delay. finishTask() would wait for a moment that never
        // comes.
        TaskProbe<void> choosing(picker.selectLanguage(u"de"_s));
        // Runs the event loop until the toast appears. By then the new language has to be active
        // and stored, although the picker is still open.
        QTRY_COMPARE(toasts.spy.size(), 1);
        QCOMPARE(root().languageProvider().languageCode(), u"de"_s);
        QCOMPARE(preferences().getLanguageCode(), u"de"_s);
        // The picker's own wording is German already, before it closes.
        QCOMPARE(picker.selectedWord(), u"Ausgewählt"_s);
        QCOMPARE(toasts.all(), QStringList{ToastLog::of(ToastHub::Type::Success, u"Language changed to Deutsch"_s)});
        const auto events = analytics().propertiesWithKey(u"settings_language_changed"_s);
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.first().value(u"language_name"_s).toString(), u"Deutsch"_s);

        // Checks the delay to the millisecond: one short of it nothing happens, and the next one
        // asks the page to close.
        _f->clock->advance(LanguagePickerController::kCloseDelayMs - 1);
        QCOMPARE(close.size(), 0);
        _f->clock->advance(1);
        QVERIFY(choosing.wait());
        QCOMPARE(close.size(), 1);
        // Counts the marked languages, so the test fails both when the old one stays marked beside
        // the new one and when none is marked.
        int selected = 0;
        for (const auto &language : picker.languages())
            selected += language.toMap().value(u"selected"_s).toBool() ? 1 : 0;
        QCOMPARE(selected, 1);
    }

    // ---- reply pace ----

    void paceLoads_data()
    {
        // Each row gives the backend's answer, the level already stored on the device, if there is
        // one, and the level the controller has to end up with.
        QTest::addColumn<standin::Response>("answer");
        QTest::addColumn<std::optional<qint64>>("stored");
        QTest::addColumn<int>("level");
        // Takes a QJsonValue and not an int, so that rows can also send a fraction or a text as
        // the level.
        const auto pace = [](const QJsonValue &level) {
            return standin::Response::json(
                QJsonObject{{u"preferences"_s, QJsonObject{{u"response_pace_level"_s, level}}}});
        };
        // Zero is a real level and must not be taken for a missing value, which would give 2.
        QTest::newRow("0") << pace(0) << std::optional<qint64>() << 0;
        QTest::newRow("3.0 reads as 3") << pace(3.0) << std::optional<qint64>(1) << 3;
        // A 7 is no valid level, so the answer counts for nothing and the stored 1 stays. The text
        // "3" in the next row is turned down too, although it looks like a number.
        QTest::newRow("outside the scale keeps the stored") << pace(7) << std::optional<qint64>(1) << 1;
        QTest::newRow("text keeps the stored") << pace(u"3"_s) << std::optional<qint64>(0) << 0;
        QTest::newRow("failed read keeps the stored")
            << standin::Response::error(500, u"down"_s) << std::optional<qint64>(3) << 3;
        // With neither an answer nor a stored level the controller falls back to 2.
        QTest::newRow("failed read, nothing stored")
            << standin::Response::error(500, u"down"_s) << std::optional<qint64>() << 2;
    }
    void paceLoads()
    {
        QFETCH(standin::Response, answer);
        QFETCH(std::optional<qint64>, stored);
        if (stored)
            preferences().setInt(u"response_pace_level"_s, *stored);
        // Queued before the load, so that it is the answer the load receives.
        accountArea().nextAnswers.append(answer);
        ResponsePaceController pace;
        pace.setServices(&root());
        finishTask(pace.loadLevel());
        QTEST(pace.level(), "level");
        // What is stored has to match what is shown, also after a bad answer. In the row with
        // nothing stored, an absent value counts as 2, the default level.
        QCOMPARE(preferences().getInt(u"response_pace_level"_s).value_or(2), qint64(pace.level()));
        QCOMPARE(pace.levelName(), ResponsePaceController::nameOf(pace.level()));
    }

    void paceSaves()
    {
        ResponsePaceController pace;
        pace.setServices(&root());
        finishTask(pace.saveLevel(3));
        QCOMPARE(accountArea().paceLevels.value(_f->userId), 3);
        QCOMPARE(preferences().getInt(u"response_pace_level"_s), std::optional<qint64>(3));
        QCOMPARE(pace.levelName(), u"Detailed"_s);
        QVERIFY(!pace.isSaving());
    }

    void paceFailureRestores()
    {
        ToastLog toasts(root().toastHub());
        ResponsePaceController pace;
        pace.setServices(&root());
        // Saves a known level first, so that the failing save has something other than the default
        // to go back to.
        finishTask(pace.saveLevel(1));
        accountArea().nextAnswers.append(standin::Response::error(500, u"down"_s));
        // Placed after the first save, so the two changes counted are 1 to 3 and 3 back to 1.
        QSignalSpy levels(&pace, &ResponsePaceController::levelChanged);
        finishTask(pace.saveLevel(3));
        QCOMPARE(levels.size(), 2); // shown at once, then taken back
        QCOMPARE(pace.level(), 1);
        QCOMPARE(preferences().getInt(u"response_pace_level"_s), std::optional<qint64>(1));
        // The log was started before the successful save, so a toast from that save would be
        // counted here as well.
        QCOMPARE(toasts.spy.size(), 1);
        QVERIFY(!pace.isSaving());
    }

    // While one save is under way, later choices only replace the level that waits to be sent. The
    // task of the first save sends the newest one afterwards.
    void paceLatestWins()
    {
        // Holds the first answer back for 100 ms, so that the next two choices arrive while its
        // request is still open.
        accountArea().delayMs = 100;
        ResponsePaceController pace;
        pace.setServices(&root());
        TaskProbe<void> first(pace.saveLevel(1));
        TaskProbe<void> second(pace.saveLevel(2));
        TaskProbe<void> third(pace.saveLevel(3));
        QVERIFY(second.done() && third.done()); // queued behind the first
        QCOMPARE(pace.level(), 3);
        // Waiting for the first task covers the follow-up request too, as the other two tasks have
        // ended already.
        QVERIFY(first.wait());
        QList<int> sent;
        for (const auto &request : _f->backend.http().requestsTo(u"/user/preferences"_s))
            sent << request.jsonBody().value(u"response_pace_level"_s).toInt();
        // Level 1 is on its way when 2 and 3 are chosen. 3 replaces 2 before anything more is
        // sent, so the backend sees 1 and then 3.
        QCOMPARE(sent, (QList<int>{1, 3}));
        QCOMPARE(accountArea().paceLevels.value(_f->userId), 3);
        QCOMPARE(preferences().getInt(u"response_pace_level"_s), std::optional<qint64>(3));
        QCOMPARE(pace.level(), 3);
    }

    // ---- suspended account ----

    void bannedScreen_data()
    {
        QTest::addColumn<BanStatus>("status");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("time");
        QTest::addColumn<bool>("appeal");
        QTest::addColumn<bool>("checkAgain");
        // The expiry times are counted from the epoch because the test sets the virtual clock to
        // the same moment.
        const auto now = QDateTime::fromMSecsSinceEpoch(0);
        BanStatus temporary;
        temporary.isBanned = true;
        temporary.banType = u"temporary_ban"_s;
        temporary.banMessage = u"Three days off."_s;
        // Five hours and 20 seconds ahead reads as "5 hours": the text names only the largest
        // whole unit.
        temporary.banExpiresAt = now.addSecs(5 * 3600 + 20).toString(Qt::ISODate);
        QTest::newRow("temporary") << temporary << u"Account Suspended"_s << u"Three days off."_s
                                   << u"Time remaining: 5 hours"_s << true << true;
        // Without a message from the backend a general text is shown, and without an expiry there
        // is no time line. Checking again is still offered, as the ban is temporary.
        auto noExpiry = temporary;
        noExpiry.banExpiresAt.reset();
        noExpiry.banMessage.reset();
        noExpiry.canAppeal = false;
        QTest::newRow("temporary without expiry, no appeal")
            << noExpiry << u"Account Suspended"_s << u"Your account has been suspended."_s << QString() << false
            << true;
        // An expiry that is a minute in the past still reads "Less than a minute" and never a
        // negative time.
        auto expired = temporary;
        expired.banExpiresAt = now.addSecs(-60).toString(Qt::ISODate);
        QTest::newRow("expired") << expired << u"Account Suspended"_s << u"Three days off."_s
                                 << u"Time remaining: Less than a minute"_s << true << true;
        // canAppeal is left alone here, and the row expects an appeal to be offered, so that is
        // its default. Checking again is not offered for a permanent ban.
        BanStatus permanent;
        permanent.isBanned = true;
        permanent.banType = u"permanent_ban"_s;
        QTest::newRow("permanent") << permanent << u"Account Permanently Suspended"_s
                                   << u"Your account has been suspended."_s << QString() << true << false;
        // A device ban has the title of a temporary one but its own message, and like a permanent
        // ban it offers no check.
        QTest::newRow("device") << BanStatus::deviceBanned() << u"Account Suspended"_s
                                << u"This device has been suspended due to a violation of our community guidelines."_s
                                << QString() << true << false;
    }
    void bannedScreen()
    {
        QFETCH(BanStatus, status);
        // The remaining time is measured against this clock, so it has to be set before the status
        // is given to the screen.
        _f->clock->setNow(0);
        BannedUserController screen;
        screen.setServices(&root());
        screen.setStatus(status);
        QTEST(screen.title(), "title");
        QTEST(screen.message(), "message");
        QTEST(screen.timeRemainingText(), "time");
        QTEST(screen.showsAppeal(), "appeal");
        QTEST(screen.showsCheckAgain(), "checkAgain");
        QVERIFY(!screen.supportEmail().isEmpty());
    }

    // Minutes into the backend's suspension, the message and the time left
    // tell the same length.
    void suspensionTextsAgree()
    {
        const auto record = _f->backend->suspensions.value(_f->backend->suspended().userId);
        // 5 * 60 * 1000 ms are five minutes, so the screen is opened some time after the
        // suspension was set up.
        _f->clock->advance(5 * 60 * 1000);
        BannedUserController screen;
        screen.setServices(&root());
        screen.setStatus(BanStatus::fromJson(record));
        QCOMPARE(screen.timeRemainingText(), u"Time remaining: 2 days"_s);
        // Takes the first length named in the message, such as "2 days", with its number and unit.
        // The time line has to end with exactly that text, and a message that names no length is
        // not compared.
        const auto told = QRegularExpression(u"\\d+ (day|hour|minute)s?"_s).match(screen.message());
        if (told.hasMatch())
            QVERIFY2(screen.timeRemainingText().endsWith(told.captured(0)), qPrintable(screen.message()));
    }
};

// Starts a QCoreApplication, which gives the event loop that coroutines and signals need without a
// display. The moc file is included because the class with Q_OBJECT is defined in this source
// file.
QTEST_GUILESS_MAIN(TestAccountScreens)
#include "tst_account_screens.moc"
