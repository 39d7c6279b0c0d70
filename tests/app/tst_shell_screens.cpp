#include "contrast_probe.h"
#include "qml_load_helper.h"
#include "test_backend.h"
#include "test_services.h"

#include "design/activity_monitor.h"
#include "design/frame_setup.h"
#include "foundation/preferences.h"
#include "foundation/storage_service.h"
#include "shell/app_navigator.h"
#include "task_probe.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace tovana;
using namespace tovana::test;
using namespace Qt::StringLiterals;

namespace {

QVariantMap temporaryBan()
{
    return {{u"is_banned"_s, true}, {u"ban_type"_s, u"temporary_ban"_s}};
}

// The services, the stand-in and the stored data a shell screen reads, and
// the window it loads into.
struct ShellFixture
{
    ShellFixture()
    {
        TaskProbe<void> storage(StorageService::instance().init());
        storageReady = storage.wait();
    }

    // The home container at a laptop's size.
    QQuickItem *loadHome()
    {
        return qobject_cast<QQuickItem *>(
            helper.loadType(u"Tovana.Shell"_s, u"ChatHomeWrapper"_s, {{u"width"_s, 1024}, {u"height"_s, 720}}));
    }

    TestServices services;
    TestBackend backend;
    bool storageReady = false;
    QmlLoadHelper helper;
};

// A local time on the day palette's side of the clock or on the night's.
qint64 localMs(int hour)
{
    return QDateTime(QDate(2026, 3, 10), QTime(hour, 0)).toMSecsSinceEpoch();
}

// The animations and timers under `root` that run now, each named by its
// type and the nearest object name above it. A hidden page must have none:
// each frame of an animation redraws the window, shown or not.
QStringList runningUnder(QObject *root)
{
    QStringList running;
    const auto inherits = [](const QMetaObject *meta, const char *name) {
        for (; meta; meta = meta->superClass()) {
            if (qstrcmp(meta->className(), name) == 0)
                return true;
        }
        return false;
    };
    const auto where = [](QObject *object) {
        for (QObject *at = object; at; at = at->parent()) {
            if (!at->objectName().isEmpty())
                return at->objectName();
        }
        return QString();
    };
    QList<QObject *> pending{root};
    while (!pending.isEmpty()) {
        QObject *object = pending.takeLast();
        const auto *meta = object->metaObject();
        const bool animation = inherits(meta, "QQuickAbstractAnimation");
        if ((animation || inherits(meta, "QQmlTimer")) && object->property("running").toBool()
            && !object->property("paused").toBool())
            running << u"%1 in %2"_s.arg(QString::fromLatin1(meta->className()), where(object));
        // The brand logo turns on a frame timer of its own.
        if (inherits(meta, "tovana::TovanaLogoController") && !object->property("paused").toBool()
            && (object->property("animate").toBool() || object->property("fastSpin").toBool()))
            running << u"the logo in %1"_s.arg(where(object));
        pending << object->children();
        if (auto *item = qobject_cast<QQuickItem *>(object)) {
            for (auto *child : item->childItems())
                if (!object->children().contains(child))
                    pending << child;
        }
    }
    return running;
}

} // namespace

// Every screen of the shell, and every placeholder page, loads offscreen
// with its controller and without a QML warning.
class TestShellScreens : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The app loads its faces before any screen; so does the test.
    void initTestCase() { QVERIFY(!FrameSetup::loadFonts().isEmpty()); }

    void screenLoads_data()
    {
        QTest::addColumn<QString>("module");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QVariantMap>("properties");
        const auto shell = u"Tovana.Shell"_s;
        const auto app = u"Tovana.App"_s;
        QTest::newRow("home") << shell << u"ChatHomeWrapper"_s << QVariantMap{{u"sessionId"_s, u"s-1"_s}};
        QTest::newRow("drawer") << shell << u"SessionsDrawer"_s << QVariantMap{{u"currentSessionId"_s, u"s-1"_s}};
        QTest::newRow("menu") << shell << u"SideNavigationScreen"_s << QVariantMap{};
        QTest::newRow("permission") << shell << u"NotificationPermissionScreen"_s
                                    << QVariantMap{{u"fromOnboarding"_s, true}};
        QTest::newRow("notification settings") << shell << u"NotificationSettingsScreen"_s << QVariantMap{};
        QTest::newRow("EnhancedSplashScreen") << u"Tovana.SignIn"_s << u"EnhancedSplashScreen"_s << QVariantMap{};
        QTest::newRow("UnifiedAuthScreen") << u"Tovana.SignIn"_s << u"UnifiedAuthScreen"_s << QVariantMap{};
        QTest::newRow("UnifiedAuthScreen, session ended")
            << u"Tovana.SignIn"_s << u"UnifiedAuthScreen"_s
            << QVariantMap{{u"notice"_s, u"Your session has ended, please sign in again"_s}};
        QTest::newRow("ChatHomeScreen") << u"Tovana.Chat"_s << u"ChatHomeScreen"_s << QVariantMap{};
        QTest::newRow("LocationMapPicker") << u"Tovana.Intake"_s << u"LocationMapPicker"_s << QVariantMap{};
        for (const auto &page : {u"SettingsScreen"_s, u"DeveloperOptionsScreen"_s, u"PersonalDataScreen"_s,
                                 u"ModernLanguagePickerScreen"_s, u"ResponsePaceSettingsScreen"_s, u"MeScreen"_s,
                                 u"ProfileEditScreen"_s, u"SupportAndFeedbackScreen"_s, u"TermsAndPrivacy"_s})
            QTest::newRow(qPrintable(page)) << u"Tovana.Account"_s << page << QVariantMap{};
        QTest::newRow("UsernameChangeScreen")
            << u"Tovana.Account"_s << u"UsernameChangeScreen"_s << QVariantMap{{u"currentHandle"_s, u"demo"_s}};
        QTest::newRow("BannedUserScreen")
            << u"Tovana.Account"_s << u"BannedUserScreen"_s
            << QVariantMap{{u"banStatus"_s, QVariantMap{{u"is_banned"_s, true}, {u"ban_type"_s, u"temporary_ban"_s}}}};
        QTest::newRow("IntakeWizard") << u"Tovana.Intake"_s << u"IntakeWizard"_s
                                      << QVariantMap{{u"origin"_s, u"connectGate"_s}, {u"phase"_s, 1}};
        QTest::newRow("MatchmakingWaitingScreen") << u"Tovana.Call"_s << u"MatchmakingWaitingScreen"_s << QVariantMap{};
        QTest::newRow("SessionGraphScreen") << u"Tovana.PastSessions"_s << u"SessionGraphScreen"_s
                                            << QVariantMap{{u"sessionId"_s, u"demo-session-1"_s}};
        QTest::newRow("MemoryGraphScreen") << u"Tovana.PastSessions"_s << u"MemoryGraphScreen"_s << QVariantMap{};
        QTest::newRow("MatchHistoryScreen") << u"Tovana.PastSessions"_s << u"MatchHistoryScreen"_s << QVariantMap{};
    }
    // Each screen reads in both palettes: no text stands below 4.5:1 against
    // what is drawn under it, by day and at night. A popup the screen opens
    // (`opens`, by object name) is measured open, over the screen.
    void screenReadsByDayAndAtNight_data()
    {
        QTest::addColumn<QString>("module");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QVariantMap>("properties");
        QTest::addColumn<QString>("opens");
        QTest::addColumn<QString>("search");
        QTest::addColumn<int>("hour");
        struct Screen
        {
            QString name;
            QString module;
            QString type;
            QVariantMap properties;
            QString opens;
            // Typed in the screen's "searchField", measured once its
            // "resultList" shows what was found.
            QString search;
        };
        const QList<Screen> screens{
            {u"home"_s, u"Tovana.Shell"_s, u"ChatHomeWrapper"_s, {{u"sessionId"_s, u"s-1"_s}}, {}},
            {u"drawer"_s, u"Tovana.Shell"_s, u"SessionsDrawer"_s, {{u"currentSessionId"_s, u"s-1"_s}}, {}},
            {u"menu"_s, u"Tovana.Shell"_s, u"SideNavigationScreen"_s, {}, {}},
            {u"notification settings"_s, u"Tovana.Shell"_s, u"NotificationSettingsScreen"_s, {}, {}},
            {u"ChatHomeScreen"_s, u"Tovana.Chat"_s, u"ChatHomeScreen"_s, {}, {}},
            {u"LocationMapPicker"_s, u"Tovana.Intake"_s, u"LocationMapPicker"_s, {}, {}},
            {u"SettingsScreen"_s, u"Tovana.Account"_s, u"SettingsScreen"_s, {}, {}},
            {u"DeveloperOptionsScreen"_s, u"Tovana.Account"_s, u"DeveloperOptionsScreen"_s, {}, {}},
            {u"PersonalDataScreen"_s, u"Tovana.Account"_s, u"PersonalDataScreen"_s, {}, {}},
            {u"ModernLanguagePickerScreen"_s, u"Tovana.Account"_s, u"ModernLanguagePickerScreen"_s, {}, {}},
            {u"ResponsePaceSettingsScreen"_s, u"Tovana.Account"_s, u"ResponsePaceSettingsScreen"_s, {}, {}},
            {u"MeScreen"_s, u"Tovana.Account"_s, u"MeScreen"_s, {}, {}},
            {u"ProfileEditScreen"_s, u"Tovana.Account"_s, u"ProfileEditScreen"_s, {}, {}},
            {u"SupportAndFeedbackScreen"_s, u"Tovana.Account"_s, u"SupportAndFeedbackScreen"_s, {}, {}},
            {u"TermsAndPrivacy"_s, u"Tovana.Account"_s, u"TermsAndPrivacy"_s, {}, {}},
            {u"sign-in after the session ended"_s,
             u"Tovana.SignIn"_s,
             u"UnifiedAuthScreen"_s,
             {{u"notice"_s, u"Your session has ended, please sign in again"_s}},
             {}},
            {u"UsernameChangeScreen"_s,
             u"Tovana.Account"_s,
             u"UsernameChangeScreen"_s,
             {{u"currentHandle"_s, u"demo"_s}},
             {}},
            {u"BannedUserScreen"_s, u"Tovana.Account"_s, u"BannedUserScreen"_s, {{u"banStatus"_s, temporaryBan()}}, {}},
            {u"appeal dialog"_s,
             u"Tovana.Account"_s,
             u"BannedUserScreen"_s,
             {{u"banStatus"_s, temporaryBan()}},
             u"appealDialog"_s},
            {u"IntakeWizard"_s,
             u"Tovana.Intake"_s,
             u"IntakeWizard"_s,
             {{u"origin"_s, u"connectGate"_s}, {u"phase"_s, 1}},
             {}},
            {u"MatchHistoryScreen"_s, u"Tovana.PastSessions"_s, u"MatchHistoryScreen"_s, {}, {}},
            {u"MemoryGraphScreen"_s, u"Tovana.PastSessions"_s, u"MemoryGraphScreen"_s, {}, {}},
            {u"SessionDetailScreen"_s,
             u"Tovana.PastSessions"_s,
             u"SessionDetailScreen"_s,
             {{u"roomId"_s, u"past-room-jamie-1"_s}},
             {}},
            {u"DMInboxScreen"_s, u"Tovana.Messages"_s, u"DMInboxScreen"_s, {}, {}},
            {u"DmChatScreen"_s,
             u"Tovana.Messages"_s,
             u"DmChatScreen"_s,
             {{u"channelId"_s, u"c-1"_s}, {u"contactName"_s, u"Jamie"_s}},
             {}},
            {u"FriendsScreen"_s, u"Tovana.Friends"_s, u"FriendsScreen"_s, {}, {}},
            {u"PartyLobbyScreen"_s, u"Tovana.Parties"_s, u"PartyLobbyScreen"_s, {{u"intent"_s, u"make_friends"_s}}, {}},
            {u"PartyInvitesScreen"_s, u"Tovana.Parties"_s, u"PartyInvitesScreen"_s, {}, {}},
            {u"RoomBrowserScreen"_s, u"Tovana.Parties"_s, u"RoomBrowserScreen"_s, {}, {}},
            {u"RoomBrowserScreen results"_s, u"Tovana.Parties"_s, u"RoomBrowserScreen"_s, {}, {}, u"e"_s},
            {u"VideoCallResultsScreen"_s,
             u"Tovana.Results"_s,
             u"VideoCallResultsScreen"_s,
             {{u"roomId"_s, u"room-1"_s}, {u"durationMs"_s, 300000}, {u"partnerName"_s, u"Jamie"_s}},
             {}},
            {u"clip sheet"_s,
             u"Tovana.Results"_s,
             u"VideoCallResultsScreen"_s,
             {{u"roomId"_s, u"room-1"_s}, {u"durationMs"_s, 300000}, {u"partnerName"_s, u"Jamie"_s}},
             u"clipPicker"_s},
        };
        for (const auto &screen : screens) {
            for (const int hour : {12, 22}) {
                QTest::addRow("%s %s", qPrintable(screen.name), hour == 12 ? "by day" : "at night")
                    << screen.module << screen.type << screen.properties << screen.opens << screen.search << hour;
            }
        }
    }
    void screenReadsByDayAndAtNight()
    {
        QFETCH(QString, module);
        QFETCH(QString, type);
        QFETCH(QVariantMap, properties);
        QFETCH(QString, opens);
        QFETCH(QString, search);
        QFETCH(int, hour);
        ShellFixture f;
        QVERIFY(f.storageReady);
        f.services.clock().setNow(localMs(hour));
        // Tall enough that a long settings list is in view to the end.
        properties.insert(u"width"_s, 1024);
        properties.insert(u"height"_s, 1400);
        auto &helper = f.helper;
        auto *root = qobject_cast<QQuickItem *>(helper.loadType(module, type, properties));
        QVERIFY2(root, qPrintable(helper.warnings().join(u'\n')));
        if (!search.isEmpty()) {
            // The search asks the stand-in as the signed-in person.
            awaitInVirtualTime(f.services.clock(),
                               f.services.root().preferences().saveUserToken(f.backend->demoToken()));
            auto *field = itemByName(root, u"searchField"_s);
            auto *results = itemByName(root, u"resultList"_s);
            QVERIFY(field && results);
            field->setProperty("text", search);
            QVERIFY(pumpUntil(f.services.clock(),
                              [&] { return results->isVisible() && results->property("count").toInt() > 1; }));
        }
        if (!opens.isEmpty()) {
            auto *popup = root->findChild<QObject *>(opens);
            QVERIFY(popup);
            QVERIFY(QMetaObject::invokeMethod(popup, "open"));
            // Opaque, so that it is drawn over the page's cards, not seen
            // with them through it.
            auto *background = popup->property("background").value<QQuickItem *>();
            QVERIFY(background);
            QCOMPARE(background->property("color").value<QColor>().alphaF(), 1.0);
        }
        QVERIFY(waitForAnimationsToSettle(helper.window()));
        if (const auto dir = qEnvironmentVariable("TOVANA_GRAB_DIR"); !dir.isEmpty())
            helper.window()->grabWindow().save(dir + u"/reads "_s + QString::fromLatin1(QTest::currentDataTag())
                                               + u".png"_s);
        const auto low = lowContrastTexts(helper.window());
        QVERIFY2(low.isEmpty(), qPrintable(low.join(u'\n')));
    }

    void screenLoads()
    {
        QFETCH(QString, module);
        QFETCH(QString, type);
        QFETCH(QVariantMap, properties);
        ShellFixture f;
        QVERIFY(f.storageReady);
        properties.insert(u"width"_s, 1024);
        properties.insert(u"height"_s, 720);
        auto &helper = f.helper;
        auto *root = helper.loadType(module, type, properties, u"shell_"_s + type);
        QVERIFY2(root, qPrintable(helper.warnings().join(u'\n')));
        QTest::qWait(50);
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(helper.warnings().join(u'\n')));
        // No text falls back to a face the app does not ship.
        const auto outside = textsOutsideFaces(helper.window()->contentItem(), FrameSetup::loadFonts());
        QVERIFY2(outside.isEmpty(), qPrintable(outside.join(u'\n')));
    }

    // The previous chats and the menu are side panels on a desktop window,
    // not a page over the page.
    void sidePanelsLeaveThePageInSight_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("panel");
        QTest::newRow("previous chats") << u"SessionsDrawer"_s << u"drawerPanel"_s;
        QTest::newRow("menu") << u"SideNavigationScreen"_s << u"menuPanel"_s;
    }
    void sidePanelsLeaveThePageInSight()
    {
        QFETCH(QString, type);
        QFETCH(QString, panel);
        ShellFixture f;
        QVERIFY(f.storageReady);
        auto *root = qobject_cast<QQuickItem *>(
            f.helper.loadType(u"Tovana.Shell"_s, type, {{u"width"_s, 1280}, {u"height"_s, 800}}));
        QVERIFY2(root, qPrintable(f.helper.warnings().join(u'\n')));
        auto *item = itemByName(root, panel);
        QVERIFY(item);
        QVERIFY2(item->width() <= 420, qPrintable(QString::number(item->width())));
    }

    // The tab pill's icons carry no words; each names its tab in a tooltip
    // while the pointer rests on it.
    void tabIconsNameTheirTabs()
    {
        ShellFixture f;
        QVERIFY(f.storageReady);
        auto &helper = f.helper;
        auto *root = f.loadHome();
        QVERIFY2(root, qPrintable(helper.warnings().join(u'\n')));
        QStringList names;
        QObject *reelsTip = nullptr;
        QQuickItem *reels = nullptr;
        QTRY_VERIFY((reels = itemByName(root, u"tab1"_s)));
        for (int i = 0; i < 4; ++i) {
            auto *tip = itemByName(root, u"tab%1"_s.arg(i))->findChild<QObject *>(u"tabToolTip"_s);
            QVERIFY(tip);
            QVERIFY(!tip->property("visible").toBool());
            names << tip->property("text").toString();
            if (i == 1)
                reelsTip = tip;
        }
        QCOMPARE(names, (QStringList{u"Talk"_s, u"Reels"_s, u"Connect"_s, u"Messages"_s}));
        QTest::mouseMove(helper.window(), reels->mapToScene({reels->width() / 2, reels->height() / 2}).toPoint());
        QTRY_VERIFY(reelsTip->property("visible").toBool());
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(helper.warnings().join(u'\n')));
    }

    // A tab kept out of view is hidden, not only culled by the view: its
    // animations (a spinner waiting for a clip, say) stop with it, and the
    // window is not redrawn for a page nobody sees.
    void aTabOutOfViewIsHidden()
    {
        ShellFixture f;
        QVERIFY(f.storageReady);
        auto &helper = f.helper;
        auto *root = f.loadHome();
        QVERIFY2(root, qPrintable(helper.warnings().join(u'\n')));
        QQuickItem *pages = nullptr;
        QTRY_VERIFY((pages = itemByName(root, u"homePages"_s)));
        const auto tab = [pages](int index) {
            QQuickItem *loader = nullptr;
            QMetaObject::invokeMethod(pages, "itemAt", Q_RETURN_ARG(QQuickItem *, loader), Q_ARG(int, index));
            return loader;
        };
        auto *controller = root->property("controller").value<QObject *>();
        QVERIFY(controller);
        QTRY_VERIFY(tab(2)->isVisible());
        QVERIFY(QMetaObject::invokeMethod(controller, "requestTab", Q_ARG(int, 1)));
        QTRY_VERIFY(!tab(2)->isVisible());
        QVERIFY(tab(1)->isVisible());
        QVERIFY(!tab(0)->isVisible());
        QVERIFY(!tab(3)->isVisible());
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(helper.warnings().join(u'\n')));
    }

    // Once every tab has been opened (the talk tab first, its logo turning),
    // a tab out of view runs no animation and no timer, and nothing hidden
    // asks for frames: the shown tab at rest draws nothing while the person
    // uses the window. The same holds for the whole container under a page
    // pushed over it.
    void hiddenTabsDrawNothing()
    {
        ShellFixture f;
        QVERIFY(f.storageReady);
        auto &helper = f.helper;
        // Home with its five pages, as the app's route table makes it.
        QPointer<QQuickItem> home = qobject_cast<QQuickItem *>(
            helper.loadType(u"Tovana.App"_s, u"HomePage"_s, {{u"width"_s, 1024}, {u"height"_s, 720}}));
        QVERIFY2(home, qPrintable(helper.warnings().join(u'\n')));
        // Someone is using the window: the decorative loops may run.
        ActivityMonitor::instance().setWindowShown(true);
        ActivityMonitor::instance().setWindowActive(true);
        ActivityMonitor::instance().reportInput();
        QVERIFY(ActivityMonitor::instance().decorationsRunning());
        QPointer<QQuickItem> tabs;
        QTRY_VERIFY((tabs = itemByName(home, u"homePages"_s)));
        auto *controller = home->property("controller").value<QObject *>();
        const auto tab = [&tabs](int index) {
            if (!tabs)
                return static_cast<QQuickItem *>(nullptr);
            QQuickItem *loader = nullptr;
            QMetaObject::invokeMethod(tabs, "itemAt", Q_RETURN_ARG(QQuickItem *, loader), Q_ARG(int, index));
            return loader ? loader->property("item").value<QQuickItem *>() : nullptr;
        };
        // The profile is no tab of the bar: the avatar opens it.
        const auto open = [controller](int index) {
            return index == 4 ? QMetaObject::invokeMethod(controller, "onAvatarTapped")
                              : QMetaObject::invokeMethod(controller, "requestTab", Q_ARG(int, index));
        };
        const QList<int> order{0, 1, 3, 4, 2};
        for (int index : order) {
            QVERIFY(open(index));
            QTRY_VERIFY2(tab(index) && tab(index)->isVisible(), qPrintable(u"tab %1 not shown"_s.arg(index)));
            QTest::qWait(100);
        }
        QVERIFY(itemByName(tab(0), u"heroLogo"_s));

        for (int shown : order) {
            QVERIFY(open(shown));
            const int count = tabs->property("count").toInt();
            // The slide between two tabs is over.
            QTRY_VERIFY([&] {
                for (int index = 0; index < count; ++index) {
                    if (index != shown && tab(index)->isVisible())
                        return false;
                }
                return true;
            }());
            for (int hidden = 0; hidden < count; ++hidden) {
                if (hidden == shown)
                    continue;
                // A transition that was under way when the tab left ends.
                QTRY_VERIFY2(runningUnder(tab(hidden)).isEmpty(),
                             qPrintable(u"tab %1 hidden behind tab %2 runs: %3"_s.arg(hidden).arg(shown).arg(
                                 runningUnder(tab(hidden)).join(u", "_s))));
            }
        }

        // The messages tab at rest: nothing hidden behind it asks for a
        // frame as time passes.
        QVERIFY(QMetaObject::invokeMethod(controller, "requestTab", Q_ARG(int, 3)));
        QTRY_VERIFY(!tab(0)->isVisible() && !tab(2)->isVisible());
        auto *window = helper.window();
        int frames = 0;
        const auto counting = connect(window, &QQuickWindow::afterAnimating, this, [&frames] { ++frames; });
        for (int settled = 0; settled < 50; ++settled) {
            frames = 0;
            QTest::qWait(200);
            if (frames == 0)
                break;
        }
        QCOMPARE(frames, 0);
        for (int step = 0; step < 30; ++step) {
            f.services.clock().advance(16);
            QTest::qWait(5);
        }
        QTest::qWait(100);
        disconnect(counting);
        QCOMPARE(frames, 0);

        // A page over the container hides all of it, as the page stack does.
        home->setVisible(false);
        QTRY_VERIFY2(runningUnder(home).isEmpty(), qPrintable(runningUnder(home).join(u", "_s)));
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(helper.warnings().join(u'\n')));
    }

    // Faces come from the text-style table; a screen that named one itself
    // would drift from it (and fall back when the name is not shipped).
    void noScreenNamesAFace()
    {
        static const QRegularExpression named(u"family\\s*:\\s*[\"']"_s);
        QStringList offenders;
        int files = 0;
        QDirIterator it(u":/qt/qml/Tovana"_s, {u"*.qml"_s}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            ++files;
            const auto source = QString::fromUtf8(file.readAll());
            for (auto m = named.globalMatch(source); m.hasNext();) {
                const auto at = m.next().capturedStart();
                offenders << u"%1:%2"_s.arg(file.fileName()).arg(source.left(at).count(u'\n') + 1);
            }
        }
        QVERIFY(files > 0);
        QVERIFY2(offenders.isEmpty(), qPrintable(offenders.join(u'\n')));
    }

    void homeWithItsPagesLoads()
    {
        ShellFixture f;
        QVERIFY(f.storageReady);
        auto &helper = f.helper;
        auto *root = helper.load(QUrl(u"qrc:/qt/qml/Tovana/App/Main.qml"_s), {}, u"shell_main"_s);
        QVERIFY2(root, qPrintable(helper.warnings().join(u'\n')));
        AppNavigator::instance().pushAndRemoveUntil(u"ChatHomeWrapper"_s);
        AppNavigator::instance().push(u"SessionsDrawer"_s, {}, u"drawer"_s);
        AppNavigator::instance().push(u"SideNavigationScreen"_s, {}, u"drawer"_s);
        AppNavigator::instance().push(u"NotificationSettingsScreen"_s);
        QTest::qWait(400);
        const auto outside = textsOutsideFaces(helper.window()->contentItem(), FrameSetup::loadFonts());
        QVERIFY2(outside.isEmpty(), qPrintable(outside.join(u'\n')));
        AppNavigator::instance().popUntilFirst();
        QTest::qWait(400);
        QCOMPARE(AppNavigator::instance().depth(), 1);
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(helper.warnings().join(u'\n')));
    }

    // Home builds the tab it opens on and no other; a tab is made the first
    // time it is shown and kept after.
    void homeMakesEachTabWhenFirstShown()
    {
        ShellFixture f;
        QVERIFY(f.storageReady);
        auto &helper = f.helper;
        auto *root = helper.load(QUrl(u"qrc:/qt/qml/Tovana/App/Main.qml"_s));
        QVERIFY2(root, qPrintable(helper.warnings().join(u'\n')));
        AppNavigator::instance().pushAndRemoveUntil(u"ChatHomeWrapper"_s);
        QQuickItem *tabs = nullptr;
        QTRY_VERIFY((tabs = root->findChild<QQuickItem *>(u"homePages"_s)));
        const auto made = [tabs] {
            QList<int> indices;
            for (int i = 0; i < tabs->property("count").toInt(); ++i) {
                QQuickItem *loader = nullptr;
                QMetaObject::invokeMethod(tabs, "itemAt", Q_RETURN_ARG(QQuickItem *, loader), Q_ARG(int, i));
                if (loader && loader->property("item").value<QObject *>())
                    indices << i;
            }
            return indices;
        };
        // Without a session home opens on the connect tab.
        QTRY_COMPARE(made(), QList<int>{2});
        auto *home = tabs->parentItem();
        while (home && !home->property("controller").isValid())
            home = home->parentItem();
        QVERIFY(home);
        auto *controller = home->property("controller").value<QObject *>();
        QVERIFY(QMetaObject::invokeMethod(controller, "requestTab", Q_ARG(int, 0)));
        QTRY_COMPARE(made(), (QList<int>{0, 2}));
        QVERIFY(QMetaObject::invokeMethod(controller, "requestTab", Q_ARG(int, 2)));
        pumpIdle();
        QCOMPARE(made(), (QList<int>{0, 2}));
        AppNavigator::instance().popUntilFirst();
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(helper.warnings().join(u'\n')));
    }
};

QTEST_MAIN(TestShellScreens)
#include "tst_shell_screens.moc"
