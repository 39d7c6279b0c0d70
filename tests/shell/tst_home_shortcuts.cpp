/*
 * Drives the home container's controller with key presses, taps, swipes and drawer choices, and
 * checks the tab it lands on, the pages on the navigator and the analytics it records. A test
 * builds a ShellFixture first, then a Home or a bare controller, because the controller works on
 * the navigator, the recorder and the clock that the fixture sets up. Keys go straight into
 * handleKeyEvent, whose bool says whether the key was taken, and the two fake pages record what
 * reached them. Time moves only when a test advances the manual clock, so debouncing is exact. The
 * navigator, the shortcut manager and the ban service are shared instances, so their state must
 * not leak from one test into the next.
 */
#include "shell_fixture.h"

#include "fake_identity_client.h"
#include "foundation/ban_status_service.h"
#include "foundation/preferences.h"
#include "shell/chat_home_wrapper_controller.h"

#include <QSignalSpy>

using namespace tovana;
using namespace tovana::test;
using namespace Qt::StringLiterals;
using Phase = ChatHomeWrapperController::KeyPhase;
using Focus = ChatHomeWrapperController::KeyFocus;

// The chat page's state as the shortcuts reach it.
class FakeChatPage : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isTextInputMode MEMBER isTextInputMode)
public:
    bool isTextInputMode = false;
    // One word per call in the order of arrival, so a single comparison proves both what was
    // called and that a refused key called nothing.
    QStringList calls;

    // Clears the flag as well as recording the call, so a later key in the same test finds text
    // input switched off.
    Q_INVOKABLE void closeTextInputMode()
    {
        calls.append(u"close"_s);
        isTextInputMode = false;
    }
    Q_INVOKABLE void toggleTextInputMode() { calls.append(u"text"_s); }
    Q_INVOKABLE void toggleVoiceModeFromShortcut() { calls.append(u"voice"_s); }
    // Pushes a route on the shared navigator, so a test can see the picker as the top page and see
    // a second "=" take it away again.
    Q_INVOKABLE void showAttachmentPickerFromShortcut()
    {
        calls.append(u"picker"_s);
        AppNavigator::instance().push(u"AttachmentPicker"_s);
    }

Q_SIGNALS:
    void attachmentPickerClosed();
};

// Takes ArrowUp and declines other keys, which gives tests both outcomes: a key that ends here and
// a key that goes on to the tabs. Keys are recorded before the answer, so a declined key counts as
// offered too.
class FakeConnectPage : public QObject
{
    Q_OBJECT
public:
    QList<double> keys;
    Q_INVOKABLE QVariant handleGlobalKey(const QVariant &key)
    {
        keys.append(key.toDouble());
        return key.toDouble() == double(LogicalKey::ArrowUp);
    }
};

// Answers every check with a temporary ban, whatever the bool argument is. It is built from the
// current services, so a test creates it after its ShellFixture.
class BannedService : public BanStatusService
{
public:
    BannedService()
        : BanStatusService(AppServices::current())
    {
    }
    QCoro::Task<BanStatus> checkBanStatus(bool) override
    {
        BanStatus status;
        status.isBanned = true;
        status.banType = u"temporary_ban"_s;
        co_return status;
    }
};

class TestHomeShortcuts : public QObject
{
    Q_OBJECT

    struct Home
    {
        // The sign-in state and the session id must be in place before start(), which picks the
        // first tab: "s-1" gives index 0, an empty id gives index 2. The fake pages are handed
        // over in the body, when all members exist.
        explicit Home(const QString &sessionId = {})
        {
            identity->signedIn = true;
            controller.setSessionId(sessionId);
            controller.start();
            controller.setChatPage(&chat);
            controller.setConnectPage(&connect);
        }
        // Sends one key-down and returns the controller's answer. True also covers a press
        // swallowed by the debounce, so tests check the pages or the recorded calls as well to
        // learn whether anything happened.
        bool press(quint64 key, bool control = false, Focus focus = Focus::Page)
        {
            return controller.handleKeyEvent(key, Phase::Down, control, focus);
        }
        // Declared before the controller, so the fake identity is there when the controller is
        // built and is destroyed after it.
        FakeIdentityGuard identity;
        ChatHomeWrapperController controller;
        FakeChatPage chat;
        FakeConnectPage connect;
    };

private Q_SLOTS:
    void startsOnTalkOnlyWithASession_data()
    {
        QTest::addColumn<QString>("sessionId");
        QTest::addColumn<int>("index");
        QTest::newRow("session") << u"s-1"_s << 0;
        QTest::newRow("none") << QString() << 2;
    }
    // Runs once for each row. The event names "connect" as initial_tab in both rows, also when the
    // controller stands on index 0, so has_session is the property that tells the two apart.
    void startsOnTalkOnlyWithASession()
    {
        QFETCH(QString, sessionId);
        QFETCH(int, index);
        ShellFixture shell;
        Home home(sessionId);
        QCOMPARE(home.controller.currentIndex(), index);
        const auto screens = shell.sink->tracked();
        // Without this flag the loop would pass when no event matched, since the comparison inside
        // it would never run.
        bool found = false;
        for (const auto &call : screens) {
            if (call.properties.value(u"initial_tab"_s) == u"connect"_s) {
                found = true;
                QCOMPARE(call.properties.value(u"has_session"_s).toBool(), !sessionId.isEmpty());
            }
        }
        QVERIFY(found);
    }

    // Indexes 0 to 3 form a ring for the arrows: left from 0 gives 3 and right from 3 gives 0.
    // Index 4, the profile page, lies outside it: right is taken but stays on 4, and left goes to
    // 3.
    void arrowsWrapAroundAndStopOnProfile()
    {
        ShellFixture shell;
        Home home(u"s-1"_s);
        QVERIFY(home.press(LogicalKey::ArrowLeft));
        QCOMPARE(home.controller.currentIndex(), 3);
        QVERIFY(home.press(LogicalKey::ArrowRight));
        QCOMPARE(home.controller.currentIndex(), 0);
        QVERIFY(home.press(LogicalKey::ArrowRight));
        QCOMPARE(home.controller.currentIndex(), 1);

        home.controller.onAvatarTapped();
        QCOMPARE(home.controller.currentIndex(), 4);
        QVERIFY(home.press(LogicalKey::ArrowRight));
        QCOMPARE(home.controller.currentIndex(), 4);
        QVERIFY(home.press(LogicalKey::ArrowLeft));
        QCOMPARE(home.controller.currentIndex(), 3);
        const auto changes = shell.events(u"chat_tab_changed"_s);
        QCOMPARE(changes.constLast().value(u"from_tab"_s).toString(), u"profile"_s);
        QCOMPARE(changes.constLast().value(u"to_tab"_s).toString(), u"messages"_s);
    }

    // The window runs from the last press that acted, not from a swallowed one. Escape acts at 0,
    // is swallowed at 300 and acts again at 600; if the press at 300 had restarted the window, the
    // one at 600 would be only 300 later and be swallowed too.
    void escapeIsDebouncedFromTheLastAcceptedPress()
    {
        ShellFixture shell;
        ManualClock *clock = &shell.services.clock();
        Home home;
        AppNavigator::instance().push(u"A"_s);
        AppNavigator::instance().push(u"B"_s);
        QVERIFY(home.press(LogicalKey::Escape));
        QCOMPARE(shell.pages(), (QStringList{u"Home"_s, u"A"_s}));
        clock->advance(300);
        QVERIFY(home.press(LogicalKey::Escape)); // swallowed
        QCOMPARE(shell.pages().size(), 2);
        clock->advance(300);
        QVERIFY(home.press(LogicalKey::Escape));
        QCOMPARE(shell.pages(), QStringList{u"Home"_s});
        // Moves past the window before the last press, because a swallowed press returns true and
        // would hide the false expected when nothing is left to close.
        clock->advance(600);
        // The home container alone: nothing to close.
        QVERIFY(!home.press(LogicalKey::Escape));
    }

    void repeatsReleasesSuspensionAndBanAreNotHandled()
    {
        ShellFixture shell;
        Home home;
        QVERIFY(!home.controller.handleKeyEvent(LogicalKey::ArrowLeft, Phase::Repeat, false, Focus::Page));
        QVERIFY(!home.controller.handleKeyEvent(LogicalKey::ArrowLeft, Phase::Up, false, Focus::Page));
        auto &manager = KeyboardShortcutManager::instance();
        // Suspensions are counted: after two, one resume still leaves the keys off, and the second
        // turns them on.
        manager.suspendShortcuts();
        manager.suspendShortcuts();
        QVERIFY(!home.press(LogicalKey::ArrowLeft));
        manager.resumeShortcuts();
        QVERIFY(!home.press(LogicalKey::ArrowLeft));
        manager.resumeShortcuts();
        // If the count fell to -1 here, the next suspension would only bring it back to 0 and
        // would not stop any key.
        manager.resumeShortcuts(); // never below zero
        QCOMPARE(manager.suspendCount(), 0);
        QVERIFY(home.press(LogicalKey::ArrowLeft));

        // The fake is needed only while the check runs. The shared instance is reset right after
        // it, and the controller keeps the ban by itself, so the arrow is refused with the fake
        // gone.
        BanStatusService::setInstance(std::make_shared<BannedService>());
        TaskProbe<void> ban(home.controller.runBanCheck(true));
        QVERIFY(ban.wait());
        BanStatusService::setInstance(nullptr);
        QVERIFY(home.controller.isBanned());
        QVERIFY(!home.press(LogicalKey::ArrowLeft));
        QCOMPARE(shell.events(u"banned_user_blocked"_s).size(), 1);
    }

    // ArrowUp ends at the page and the tab stays on 2. ArrowRight is offered first as well, which
    // makes two recorded keys, and moves the tab to 3 only after the page returns false.
    void connectPageGetsKeysFirst()
    {
        ShellFixture shell;
        Home home; // starts on connect
        QVERIFY(home.press(LogicalKey::ArrowUp));
        QCOMPARE(home.controller.currentIndex(), 2);
        QVERIFY(home.press(LogicalKey::ArrowRight)); // the page declines; the tabs move
        QCOMPARE(home.connect.keys.size(), 2);
        QCOMPARE(home.controller.currentIndex(), 3);
    }

    // A page pushed over the home container keeps its keys: the tabs and
    // the talk page under it stay as they are; Escape closes the page.
    void aPageOverTheHomeKeepsItsKeys()
    {
        ShellFixture shell;
        Home home(u"s-1"_s);
        AppNavigator::instance().push(u"MemoryGraphScreen"_s);
        // The casts give the list one element type, which the braced range needs.
        for (const quint64 key : {quint64(LogicalKey::ArrowLeft), quint64(LogicalKey::ArrowRight),
                                  quint64(LogicalKey::Enter), quint64(LogicalKey::Space)})
            QVERIFY(!home.press(key));
        QCOMPARE(home.controller.currentIndex(), 0);
        QVERIFY(home.chat.calls.isEmpty());
        QVERIFY(home.press(LogicalKey::Escape));
        QCOMPARE(shell.pages(), QStringList{u"Home"_s});
        // Accepted without moving the clock, so the Escape just before does not hold back an arrow
        // key.
        QVERIFY(home.press(LogicalKey::ArrowRight));
        QCOMPARE(home.controller.currentIndex(), 1);
    }

    // Enter toggles text, Space toggles voice and "=" toggles the picker, on the talk tab only.
    // The recorded list also proves the refusals: five presses come before it is compared, yet it
    // holds three entries, as the two refused ones add none.
    void talkPageKeys()
    {
        ShellFixture shell;
        ManualClock *clock = &shell.services.clock();
        Home home(u"s-1"_s);
        QVERIFY(home.press(LogicalKey::Enter));
        QVERIFY(home.press(LogicalKey::Space));
        // Nothing while a text field edits, or while text input is on.
        clock->advance(600);
        QVERIFY(!home.press(LogicalKey::Enter, false, Focus::EditingText));
        home.chat.isTextInputMode = true;
        QVERIFY(!home.press(LogicalKey::Space));
        // Escape runs the fake's closeTextInputMode, which clears the flag, so text input is off
        // again when "=" is pressed below.
        QVERIFY(home.press(LogicalKey::Escape));
        QCOMPARE(home.chat.calls, (QStringList{u"text"_s, u"voice"_s, u"close"_s}));

        // "=" opens the picker, and a second "=" closes it.
        clock->advance(600);
        QVERIFY(home.press(LogicalKey::Equal));
        QVERIFY(home.controller.isFilePickerOpen());
        QCOMPARE(shell.pages().constLast(), u"AttachmentPicker"_s);
        clock->advance(600);
        QVERIFY(home.press(LogicalKey::Equal));
        QVERIFY(!home.controller.isFilePickerOpen());
        QCOMPARE(shell.pages(), QStringList{u"Home"_s});

        // Other pages: the talk keys do nothing.
        home.controller.requestTab(1);
        // Moves past any window left from earlier presses, so the false below comes from the tab
        // and not from timing.
        clock->advance(600);
        QVERIFY(!home.press(LogicalKey::Enter));
    }

    void typingKeepsItsKeys_data()
    {
        QTest::addColumn<quint64>("key");
        QTest::addColumn<bool>("control");
        // The casts match the quint64 column, because Qt Test checks the type of each row value
        // when the test runs.
        QTest::newRow("left") << quint64(LogicalKey::ArrowLeft) << false;
        QTest::newRow("right") << quint64(LogicalKey::ArrowRight) << false;
        QTest::newRow("control-f") << quint64(LogicalKey::KeyF) << true;
        QTest::newRow("space") << quint64(LogicalKey::Space) << false;
        QTest::newRow("enter") << quint64(LogicalKey::Enter) << false;
        QTest::newRow("equal") << quint64(LogicalKey::Equal) << false;
        QTest::newRow("control-a") << quint64('a') << true;
        QTest::newRow("home") << LogicalKey::fromQtKey(Qt::Key_Home, {}) << false;
    }
    // Focus in a text field and text input mode are both on, as when a person types a message.
    // False leaves the key to the field, so moving the cursor must not change the tab, and
    // Control-F must not open the inbox.
    void typingKeepsItsKeys()
    {
        QFETCH(quint64, key);
        QFETCH(bool, control);
        ShellFixture shell;
        Home home(u"s-1"_s);
        home.chat.isTextInputMode = true;
        QVERIFY(!home.press(key, control, Focus::EditingText));
        QCOMPARE(home.controller.currentIndex(), 0);
        QCOMPARE(shell.pages(), QStringList{u"Home"_s});
        QVERIFY(home.chat.calls.isEmpty());
        // Escape still leaves the field's mode.
        QVERIFY(home.press(LogicalKey::Escape, false, Focus::EditingText));
        QCOMPARE(home.chat.calls, QStringList{u"close"_s});
    }

    // A button reached by Tab is pressed by Enter and Space; the tab keys
    // still work around it.
    void aFocusedButtonKeepsEnterAndSpace()
    {
        ShellFixture shell;
        Home home(u"s-1"_s);
        // False leaves the key to the button that has the focus; taking it here would toggle text
        // or voice instead of pressing the button.
        QVERIFY(!home.press(LogicalKey::Enter, false, Focus::Control));
        QVERIFY(!home.press(LogicalKey::Space, false, Focus::Control));
        QVERIFY(home.chat.calls.isEmpty());
        QVERIFY(home.press(LogicalKey::ArrowRight, false, Focus::Control));
        QCOMPARE(home.controller.currentIndex(), 1);
    }

    void openOverlayOwnsTheKeyboard_data()
    {
        QTest::addColumn<quint64>("key");
        QTest::addColumn<bool>("control");
        QTest::newRow("escape") << quint64(LogicalKey::Escape) << false;
        QTest::newRow("left") << quint64(LogicalKey::ArrowLeft) << false;
        QTest::newRow("control-f") << quint64(LogicalKey::KeyF) << true;
        QTest::newRow("enter") << quint64(LogicalKey::Enter) << false;
    }
    // The drawer and the text input mode give Escape two things it could close, so an Escape that
    // got past the overlay would show in the pages or in the recorded calls.
    void openOverlayOwnsTheKeyboard()
    {
        QFETCH(quint64, key);
        QFETCH(bool, control);
        ShellFixture shell;
        Home home(u"s-1"_s);
        AppNavigator::instance().push(u"SessionsDrawer"_s, {}, u"drawer"_s);
        home.chat.isTextInputMode = true;
        // A dialog over the drawer: nothing under it moves.
        QVERIFY(!home.press(key, control, Focus::Overlay));
        QCOMPARE(home.controller.currentIndex(), 0);
        QCOMPARE(shell.pages(), (QStringList{u"Home"_s, u"SessionsDrawer"_s}));
        QVERIFY(home.chat.calls.isEmpty());
    }

    // Each Escape undoes one layer: first the page on top, then text input mode, and on the
    // profile page it returns to the earlier tab. A single press must not fall through to the
    // layer below.
    void escapeClosesTheTopMostThingOnly()
    {
        ShellFixture shell;
        ManualClock *clock = &shell.services.clock();
        Home home(u"s-1"_s);
        home.chat.isTextInputMode = true;
        // The inbox opened over a talk page in text input mode closes first.
        QVERIFY(home.press(LogicalKey::KeyF, true));
        // Needs no clock step after Control-F, since that press does not start a window for
        // Escape. The next Escape does need one, being the same key again.
        QVERIFY(home.press(LogicalKey::Escape));
        QCOMPARE(shell.pages(), QStringList{u"Home"_s});
        QVERIFY(home.chat.calls.isEmpty());
        clock->advance(600);
        QVERIFY(home.press(LogicalKey::Escape));
        QCOMPARE(home.chat.calls, QStringList{u"close"_s});

        // The profile page goes back to the tab it came from.
        home.controller.requestTab(1);
        home.controller.onAvatarTapped();
        QCOMPARE(home.controller.currentIndex(), 4);
        clock->advance(600);
        QVERIFY(home.press(LogicalKey::Escape));
        QCOMPARE(home.controller.currentIndex(), 1);
        QCOMPARE(shell.pages(), QStringList{u"Home"_s});
    }

    // Presses at 0, 0 and 500 open two inboxes: the second press is taken but does nothing, and
    // 500 is enough to be accepted. Control-F works with an inbox already on top, unlike the
    // arrows, and F without Control is left alone.
    void controlFOpensAnotherInboxPerAcceptedPress()
    {
        ShellFixture shell;
        ManualClock *clock = &shell.services.clock();
        Home home;
        QVERIFY(home.press(LogicalKey::KeyF, true));
        QVERIFY(home.press(LogicalKey::KeyF, true)); // debounced
        clock->advance(500);
        QVERIFY(home.press(LogicalKey::KeyF, true));
        QVERIFY(!home.press(LogicalKey::KeyF, false));
        QCOMPARE(shell.pages(), (QStringList{u"Home"_s, u"DMInboxScreen"_s, u"DMInboxScreen"_s}));
        QCOMPARE(AppNavigator::instance().routes().constLast().arguments.value(u"showHeader"_s).toBool(), true);
    }

    // currentIndex is the page shown and tabIndex the tab remembered under it; they differ on the
    // profile page, 4 against 3. That is why requestTab(3) must act even though the remembered tab
    // is already 3.
    void profilePageAndBack()
    {
        ShellFixture shell;
        Home home(u"s-1"_s);
        home.controller.requestTab(3);
        // The signal's first argument is true on entering the profile page and false on leaving
        // it.
        QSignalSpy transitions(&home.controller, &ChatHomeWrapperController::profileTransition);
        // A swipe past messages reaches the profile page; the tab stays on messages.
        home.controller.onPageChanged(4);
        QCOMPARE(home.controller.currentIndex(), 4);
        QCOMPARE(home.controller.tabIndex(), 3);
        QCOMPARE(transitions.constLast().at(0).toBool(), true);
        QCOMPARE(shell.events(u"chat_tab_changed"_s).constLast().value(u"method"_s).toString(), u"swipe"_s);
        // Any tab, messages included, leaves the profile page.
        home.controller.requestTab(3);
        QCOMPARE(home.controller.currentIndex(), 3);
        QCOMPARE(transitions.constLast().at(0).toBool(), false);

        home.controller.requestTab(1);
        // The avatar works as a toggle: from tab 1 the first tap gives 4 and the second gives 1.
        // Both taps count as clicks.
        home.controller.onAvatarTapped();
        home.controller.onAvatarTapped(); // back to the remembered tab
        QCOMPARE(home.controller.currentIndex(), 1);
        QCOMPARE(shell.events(u"profile_button_clicked"_s).size(), 2);
    }

    void leftEdgeSwipeAndDrawerChoices()
    {
        ShellFixture shell;
        ManualClock *clock = &shell.services.clock();
        Home home;
        // The limit is exclusive and has a direction: 200 is not enough, 201 opens the drawer, and
        // -500 does nothing however large it is.
        home.controller.onLeftEdgeDragEnded(200);
        home.controller.onLeftEdgeDragEnded(-500);
        QCOMPARE(shell.pages(), QStringList{u"Home"_s});
        home.controller.onLeftEdgeDragEnded(201);
        QCOMPARE(shell.pages().constLast(), u"SessionsDrawer"_s);
        QCOMPARE(AppNavigator::instance().routes().constLast().presentation, u"drawer"_s);
        AppNavigator::instance().pop();

        // Choosing a session does three things at once: it shows the talk tab, stores the session
        // id and pushes the session's graph with the title that was chosen.
        home.controller.onSessionSelected(u"s-9"_s, u"Old talk"_s);
        QCOMPARE(home.controller.currentIndex(), 0);
        QCOMPARE(home.controller.sessionId(), u"s-9"_s);
        QCOMPARE(shell.pages().constLast(), u"SessionGraphScreen"_s);
        QCOMPARE(AppNavigator::instance().routes().constLast().arguments.value(u"title"_s).toString(), u"Old talk"_s);

        // Clears the whole stack, the graph page included, and leaves a new home as the first
        // route. Its arguments are what make the new home open on talk.
        home.controller.onNewChat();
        QCOMPARE(shell.pages(), QStringList{u"ChatHomeWrapper"_s});
        // The new home opens on the talk tab, without a session.
        FakeIdentityGuard identity;
        identity->signedIn = true;
        ChatHomeWrapperController fresh;
        const auto arguments = AppNavigator::instance().routes().constFirst().arguments;
        // Applies the route's arguments as properties before start(), which reads them.
        // setProperty returns true only for a property the class declares, so a misspelt argument
        // name fails here. Without these arguments a home with no session would start on index 2,
        // not 0.
        for (auto it = arguments.cbegin(); it != arguments.cend(); ++it)
            QVERIFY(fresh.setProperty(it.key().toUtf8().constData(), it.value()));
        fresh.start();
        QCOMPARE(fresh.currentIndex(), 0);
        QVERIFY(!fresh.hasSession());
    }

    // The initials are upper case. First and last name give one letter each; otherwise the user
    // name gives the first letters of its first and last words, so "Maya Ann Lee" becomes ML, and
    // with no name at all the result is U.
    void headerNamesFromTheStore_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("userName");
        QTest::addColumn<QString>("initials");
        QTest::newRow("both") << u"maya"_s << u"lee"_s << QString() << u"ML"_s;
        QTest::newRow("one word") << QString() << QString() << u"maya"_s << u"M"_s;
        QTest::newRow("several words") << QString() << QString() << u"Maya Ann Lee"_s << u"ML"_s;
        QTest::newRow("nothing") << QString() << QString() << QString() << u"U"_s;
    }
    void headerNamesFromTheStore()
    {
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(QString, userName);
        QFETCH(QString, initials);
        TestBackend backend;
        ShellFixture shell;
        auto &preferences = Preferences::instance();
        // Saving is asynchronous, so both saves are awaited before the check that relies on a
        // stored sign-in.
        TaskProbe<void> token(preferences.saveUserToken(backend->demoToken()));
        QVERIFY(token.wait());
        TaskProbe<void> id(preferences.saveUserId(backend->demo().userId));
        QVERIFY(id.wait());
        preferences.setString(u"profile_image_url"_s, u"https://img.example/p.png"_s);
        // An empty column leaves the key unset instead of storing an empty string, so the row
        // tests a name that is missing.
        if (!first.isEmpty())
            preferences.setString(u"first_name"_s, first);
        if (!last.isEmpty())
            preferences.setString(u"last_name"_s, last);
        if (!userName.isEmpty())
            preferences.setString(u"user_name"_s, userName);
        ChatHomeWrapperController controller;
        TaskProbe<void> check(controller.checkGuestMode());
        QVERIFY(check.wait());
        QCOMPARE(controller.initials(), initials);
        // A signed-in person stays on the home page; the check must not replace the stack.
        QCOMPARE(shell.pages(), QStringList{u"Home"_s});
    }

    // A photo uploaded in the editor over the home shows in the header as
    // soon as the editor closes, not at the next sign-in.
    void headerPhotoFollowsAnUpload()
    {
        ShellFixture shell;
        Home home;
        auto &preferences = Preferences::instance();
        QSignalSpy changed(&home.controller, &ChatHomeWrapperController::profileChanged);
        AppNavigator::instance().push(u"ProfileEditScreen"_s);
        preferences.setString(u"profile_image_url"_s, u"https://img.example/new.jpg"_s);
        // Storing the address alone changes nothing while the editor is on top; the pop below is
        // what makes the header read it again.
        QCOMPARE(home.controller.avatarUrl(), QString());
        AppNavigator::instance().pop();
        QCOMPARE(home.controller.avatarUrl(), u"https://img.example/new.jpg"_s);
        QVERIFY(!changed.isEmpty());
    }

    // The stack is replaced, not added to: sign-in becomes the only page, so going back cannot
    // reach the home. The controller is never started, because the check is called directly.
    void signedOutPersonIsSentToSignIn()
    {
        ShellFixture shell;
        FakeIdentityGuard identity;
        identity->signedIn = false;
        ChatHomeWrapperController controller;
        TaskProbe<void> check(controller.checkGuestMode());
        QVERIFY(check.wait());
        QCOMPARE(shell.pages(), QStringList{u"UnifiedAuthScreen"_s});
    }
};

// No window system is needed, since keys are passed to the controller by call and the pages are
// plain objects. The include below brings in the meta-object code for the Q_OBJECT classes
// declared in a .cpp.
QTEST_GUILESS_MAIN(TestHomeShortcuts)
#include "tst_home_shortcuts.moc"
