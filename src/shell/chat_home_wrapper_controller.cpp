/*
 * Runs the home container: its pages, the header's name and picture, the ban state and the
 * keyboard shortcuts. start() takes the stack depth as a baseline, launches the sign-in and ban
 * checks and picks the first tab; the checks finish later and write back only if the controller
 * still exists. _currentIndex is the page shown, _tabIndex the highlighted tab and _previousIndex
 * the tab the profile returns to, and the tab methods keep the three in step. Keys travel from
 * eventFilter, which works out the focus, to handleKeyEvent, which acts on them or lets them pass.
 */
#include "chat_home_wrapper_controller.h"

#include "platform/back_button_dispatcher.h"

#include "app_navigator.h"
#include "foundation/app_services.h"
#include "foundation/auth_api.h"
#include "foundation/mixpanel_analytics_service.h"
#include "foundation/pending_profile_change.h"
#include "foundation/preferences.h"
#include "foundation/token_provider.h"
#include "foundation/user_api.h"
#include "keyboard_shortcut_manager.h"
#include "platform/clock.h"
#include "platform/detach.h"
#include "platform/identity_client.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMetaMethod>
#include <QQuickItem>
#include <QWindow>

Q_LOGGING_CATEGORY(lcHome, "tovana.shell.home")

using namespace Qt::StringLiterals;

namespace tovana {

ChatHomeWrapperController::ChatHomeWrapperController(QObject *parent)
    : QObject(parent)
{
}

ChatHomeWrapperController::~ChatHomeWrapperController()
{
    if (_started) {
        // The application object may already be gone at shutdown; then there is no filter left to
        // remove.
        if (auto *app = QCoreApplication::instance())
            app->removeEventFilter(this);
    }
}

void ChatHomeWrapperController::start()
{
    if (_started)
        return;
    _started = true;
    _contacts.clear();

    // Whatever lies deeper than this baseline covers the home. Started at depth 1, a pushed page
    // makes the depth 2 and the home counts as covered. The minimum of 1 keeps a home started on
    // an empty stack from being covered by its own first route.
    _routeDepth = std::max(1, AppNavigator::instance().depth());
    // Back from a page over the home (the profile editor among them): a
    // photo changed there shows in the header at once.
    connect(&AppNavigator::instance(), &AppNavigator::stackChanged, this, [this] {
        if (!_isCoveredByRoute())
            _refreshAvatarFromStore();
    });
    detach(checkGuestMode(), lcHome());
    checkBanStatus();
    // A profile change kept while the backend was unreachable, from this
    // run or an earlier one.
    detach([]() -> QCoro::Task<> { co_await PendingProfileChange::sendStored(AppServices::current()); }(), lcHome());

    // Keys are watched only where there are windows; a plain core
    // application (tests without a GUI) has no keys to watch.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        app->installEventFilter(this);

    // Groups as (session or starts on talk) ? 0 : 2, so a home with neither opens on connect.
    const int startIndex = hasSession() || _startsOnTalk ? 0 : 2;
    // The fields are set directly and the signals sent regardless, because the setters stay silent
    // when the value already matches and the view must still be placed at the start.
    _currentIndex = startIndex;
    _previousIndex = startIndex;
    _tabIndex = startIndex;
    Q_EMIT currentIndexChanged();
    Q_EMIT tabIndexChanged();
    Q_EMIT pageJumpRequested(startIndex, false);

    QVariantMap properties;
    properties.insert(u"initial_tab"_s, u"connect"_s);
    properties.insert(u"has_session"_s, hasSession());
    MixpanelAnalyticsService::instance().trackScreen(u"chat_home_wrapper"_s, properties);
}

void ChatHomeWrapperController::setSessionId(const QString &id)
{
    if (_sessionId == id)
        return;
    _sessionId = id;
    Q_EMIT sessionChanged();
}

void ChatHomeWrapperController::setSessionMessage(const QString &message)
{
    if (_sessionMessage == message)
        return;
    _sessionMessage = message;
    Q_EMIT sessionMessageChanged();
}

QString ChatHomeWrapperController::tabName(int index) const
{
    switch (index) {
    case 0:
        return u"talk"_s;
    case 1:
        return u"reels"_s;
    case 2:
        return u"connect"_s;
    case 3:
        return u"messages"_s;
    case 4:
        return u"profile"_s;
    default:
        return u"unknown"_s;
    }
}

// "sam" and "lee" give "SL", a first name alone gives "S", and no name at all gives "U".
QString ChatHomeWrapperController::initials() const
{
    QString text;
    if (!_firstName.isEmpty())
        text += _firstName.left(1).toUpper();
    if (!_lastName.isEmpty())
        text += _lastName.left(1).toUpper();
    return text.isEmpty() ? u"U"_s : text;
}

void ChatHomeWrapperController::setChatPage(QObject *page)
{
    if (_chatPage == page)
        return;
    // The old page must be let go, or its closing picker would still clear the flag that now
    // belongs to the new page.
    if (_chatPage)
        disconnect(_chatPage, nullptr, this, nullptr);
    _chatPage = page;
    // The picker that "=" opened reports when it closed.
    const int closedSignal = page ? page->metaObject()->indexOfSignal("attachmentPickerClosed()") : -1;
    // The signal is looked up by name at run time, so a page that does not declare it is accepted
    // and simply stays unconnected. The slot is found by name as well: renaming
    // onAttachmentPickerClosed means changing the string below.
    if (closedSignal >= 0) {
        connect(page, page->metaObject()->method(closedSignal), this,
                metaObject()->method(metaObject()->indexOfMethod("onAttachmentPickerClosed()")));
    }
    Q_EMIT pagesChanged();
}

void ChatHomeWrapperController::onAttachmentPickerClosed()
{
    // A flag left set would make the next "=" try to close a picker that is already gone.
    _isFilePickerOpen = false;
}

void ChatHomeWrapperController::setConnectPage(QObject *page)
{
    if (_connectPage == page)
        return;
    _connectPage = page;
    Q_EMIT pagesChanged();
}

void ChatHomeWrapperController::_setCurrentIndex(int index)
{
    if (_currentIndex == index)
        return;
    _currentIndex = index;
    Q_EMIT currentIndexChanged();
}

void ChatHomeWrapperController::_setTabIndex(int index)
{
    if (_tabIndex == index)
        return;
    _tabIndex = index;
    Q_EMIT tabIndexChanged();
}

void ChatHomeWrapperController::_track(const QString &event, const QVariantMap &properties)
{
    MixpanelAnalyticsService::instance().track(event, properties);
}

// Moves to a tab on request. Both indexes are set before the jump is asked for, so when the view
// reports that same page back, onPageChanged finds nothing new and does not count it as a swipe.
void ChatHomeWrapperController::requestTab(int index)
{
    if (index < 0 || index >= kTabCount || index == _currentIndex)
        return;
    const int oldIndex = _currentIndex;
    // _previousIndex must name a tab to return to, so it is left alone when the page being left is
    // the profile.
    if (oldIndex != kProfileIndex)
        _previousIndex = oldIndex;
    else
        Q_EMIT profileTransition(false);
    _setTabIndex(index);
    _setCurrentIndex(index);
    Q_EMIT pageJumpRequested(index, false);
    QVariantMap properties;
    properties.insert(u"from_tab"_s, tabName(oldIndex));
    properties.insert(u"to_tab"_s, tabName(index));
    _track(u"chat_tab_changed"_s, properties);
}

// Takes a page the view reached by itself, so no jump is requested in return. On arrival at the
// profile the highlighted tab stays as it was.
void ChatHomeWrapperController::onPageChanged(int page)
{
    if (page < 0 || page > kProfileIndex || page == _currentIndex)
        return;
    const int oldIndex = _currentIndex;
    if (oldIndex < kProfileIndex)
        _previousIndex = oldIndex;
    _setCurrentIndex(page);
    if (page < kProfileIndex)
        _setTabIndex(page);
    if (page == kProfileIndex)
        Q_EMIT profileTransition(true);
    else if (oldIndex == kProfileIndex)
        Q_EMIT profileTransition(false);
    QVariantMap properties;
    properties.insert(u"from_tab"_s, tabName(oldIndex));
    properties.insert(u"to_tab"_s, tabName(page));
    properties.insert(u"method"_s, u"swipe"_s);
    _track(u"chat_tab_changed"_s, properties);
}

// Moves just the highlight while a drag is under way; _currentIndex waits for onPageChanged. A
// position of 1.4 highlights tab 1 and 1.5 highlights tab 2. The clamp keeps the highlight on a
// real tab when the position runs past either end.
void ChatHomeWrapperController::onPageScrolled(double page)
{
    const double clamped = std::clamp(page, 0.0, double(kTabCount - 1));
    _setTabIndex(int(std::lround(clamped)));
}

void ChatHomeWrapperController::onAvatarTapped()
{
    QVariantMap properties;
    properties.insert(u"source"_s, u"chat_home_wrapper_header"_s);
    _track(u"profile_button_clicked"_s, properties);
    // The avatar works as a toggle: a second tap, with the profile showing, goes back.
    if (_currentIndex == kProfileIndex) {
        goBackFromProfile();
        return;
    }
    // Must be saved before the index changes, or going back would lead to the profile itself.
    _previousIndex = _currentIndex;
    Q_EMIT profileTransition(true);
    _setCurrentIndex(kProfileIndex);
    Q_EMIT pageJumpRequested(kProfileIndex, true);
}

// Returns to the tab saved on the way in. It does not go through requestTab, so no
// chat_tab_changed event is sent for it.
void ChatHomeWrapperController::goBackFromProfile()
{
    Q_EMIT profileTransition(false);
    _setCurrentIndex(_previousIndex);
    Q_EMIT pageJumpRequested(_previousIndex, true);
    _setTabIndex(_previousIndex);
}

void ChatHomeWrapperController::onLeftEdgeDragEnded(double velocityX)
{
    // The velocity is signed: a leftward or slow drag falls below the threshold and does nothing.
    if (velocityX > kEdgeSwipeVelocity)
        openSessionsDrawer();
}

// The drawer is a route of its own, so while it is open the home counts as covered and most
// shortcuts are held back. It receives this controller as a bare QObject pointer that carries no
// ownership.
void ChatHomeWrapperController::openSessionsDrawer()
{
    QVariantMap arguments;
    arguments.insert(u"currentSessionId"_s, _sessionId);
    arguments.insert(u"host"_s, QVariant::fromValue<QObject *>(this));
    AppNavigator::instance().push(u"SessionsDrawer"_s, arguments, u"drawer"_s);
}

void ChatHomeWrapperController::onSessionSelected(const QString &sessionId, const QString &title)
{
    setSessionId(sessionId);
    // Does nothing when the talk tab is already showing.
    requestTab(0);
    QVariantMap properties;
    properties.insert(u"session_id"_s, sessionId);
    properties.insert(u"session_title"_s, title);
    _track(u"session_selected_from_history_tab"_s, properties);
    // An empty id still clears the current session above, but there is no session to open a screen
    // for.
    if (!sessionId.isEmpty()) {
        QVariantMap arguments;
        arguments.insert(u"sessionId"_s, sessionId);
        // The drawer knows no start; the screen reads it from the overview.
        arguments.insert(u"startSeconds"_s, 0);
        arguments.insert(u"title"_s, title);
        AppNavigator::instance().push(u"SessionGraphScreen"_s, arguments);
    }
}

void ChatHomeWrapperController::onNewChat()
{
    // A fresh home without a session, on the talk tab where the new chat is.
    AppNavigator::instance().pushAndRemoveUntil(u"ChatHomeWrapper"_s, {{u"startsOnTalk"_s, true}});
}

// Decides whether the person may stay, then fills the header. Stored credentials (a token and a
// user id) or a positive isLoggedIn() is enough; with neither, the sign-in screen replaces the top
// route. Names and picture are gathered in locals and published together at the end.
QCoro::Task<> ChatHomeWrapperController::checkGuestMode()
{
    // The controller can be destroyed during any co_await, so this pointer is tested after the
    // waits and before members are touched.
    QPointer<ChatHomeWrapperController> self(this);
    auto &preferences = Preferences::instance();
    const bool hasToken = co_await TokenProvider::instance().hasStoredToken();
    const auto userId = co_await preferences.getUserId();
    const bool hasCredentials = hasToken && userId && !userId->isEmpty();
    AuthApi authApi;
    const bool loggedIn = co_await authApi.isLoggedIn();
    if (!self)
        co_return;
    if (!hasCredentials && !loggedIn) {
        AppNavigator::instance().replace(u"UnifiedAuthScreen"_s);
        co_return;
    }

    QString firstName = preferences.getString(u"first_name"_s).value_or(QString());
    QString lastName = preferences.getString(u"last_name"_s).value_or(QString());
    if (firstName.isEmpty() && lastName.isEmpty()) {
        // "sam van lee" becomes "sam" and "lee"; the words between are dropped. An empty name
        // splits into one empty word, which leaves both names empty.
        const auto words = preferences.getString(u"user_name"_s).value_or(QString()).split(u' ');
        if (!words.isEmpty())
            firstName = words.constFirst();
        if (words.size() > 1)
            lastName = words.constLast();
    }

    QString avatarUrl = preferences.getString(u"profile_image_url"_s).value_or(QString());
    // The backend is asked only when no picture is stored. The names are filled in from the same
    // answer, and stored names win over it.
    if (avatarUrl.isEmpty() && hasCredentials) {
        try {
            UserApi userApi;
            const auto read = co_await userApi.getUserData(*userId);
            const auto user = read.value_or(UserModel());
            if (user.avatarUrl && !user.avatarUrl->isEmpty()) {
                avatarUrl = *user.avatarUrl;
                // Storing the address matters beyond the next start: _refreshAvatarFromStore
                // compares the header with the store and would otherwise replace the fetched
                // picture with the empty stored value.
                preferences.setString(u"profile_image_url"_s, avatarUrl);
            }
            if (firstName.isEmpty() && user.firstName && !user.firstName->isEmpty()) {
                firstName = *user.firstName;
                preferences.setString(u"first_name"_s, firstName);
            }
            if (lastName.isEmpty() && user.lastName && !user.lastName->isEmpty()) {
                lastName = *user.lastName;
                preferences.setString(u"last_name"_s, lastName);
            }
        } catch (const std::exception &error) {
            // A failed fetch is not fatal: the header is still filled below with whatever was
            // found so far.
            qCDebug(lcHome).noquote() << u"[ChatHomeWrapper] Profile fetch failed: "_s
                                             + QString::fromUtf8(error.what());
        }
    }
    if (!self)
        co_return;
    _firstName = firstName;
    _lastName = lastName;
    _avatarUrl = avatarUrl;
    Q_EMIT profileChanged();
}

void ChatHomeWrapperController::checkBanStatus(bool forceRefresh)
{
    detach(runBanCheck(forceRefresh), lcHome());
}

// On failure _banStatus keeps its last value and no signal is sent.
QCoro::Task<> ChatHomeWrapperController::runBanCheck(bool forceRefresh)
{
    QPointer<ChatHomeWrapperController> self(this);
    try {
        const auto status = co_await BanStatusService::instance().checkBanStatus(forceRefresh);
        if (!self)
            co_return;
        _banStatus = status;
        Q_EMIT banStatusChanged();
        if (status.isBanned) {
            QVariantMap properties;
            properties.insert(u"ban_type"_s, status.banType.value_or(QString()));
            properties.insert(u"is_permanent"_s, status.isPermanent());
            _track(u"banned_user_blocked"_s, properties);
        }
    } catch (const std::exception &error) {
        qCDebug(lcHome).noquote() << u"[ChatHomeWrapper] Ban check failed: "_s + QString::fromUtf8(error.what());
    }
}

void ChatHomeWrapperController::handleBannedLogout()
{
    // The pointer is passed as a parameter, not captured: a lambda coroutine's captures die with
    // the temporary lambda, while its parameters live in the coroutine's frame.
    detach(
        [](QPointer<ChatHomeWrapperController> self) -> QCoro::Task<> {
            // The identity session ends too: left open, the sign-in screen
            // finds it and takes the person straight back to this screen.
            try {
                // Has a try block of its own so that a failed identity sign-out still lets the
                // local data be cleared below.
                co_await IdentityClient::instance().signOut();
            } catch (const std::exception &error) {
                qCDebug(lcHome).noquote()
                    << u"[ChatHomeWrapper] Identity sign-out failed: "_s + QString::fromUtf8(error.what());
            }
            try {
                // If clearing throws, the steps after it are skipped and the person stays on this
                // screen.
                co_await Preferences::instance().clearAll();
                BanStatusService::instance().clearCache();
                if (self)
                    AppNavigator::instance().pushAndRemoveUntil(u"UnifiedAuthScreen"_s);
            } catch (const std::exception &error) {
                qCDebug(lcHome).noquote() << u"[ChatHomeWrapper] Sign-out failed: "_s + QString::fromUtf8(error.what());
            }
        }(QPointer<ChatHomeWrapperController>(this)),
        lcHome());
}

// Answers true when the press is to be dropped. Each key has its own clock, and a dropped press
// does not restart it: after one accepted at 1000, a press before 1000 + kDebounceMs is dropped
// however many came between, and one exactly at that time counts.
bool ChatHomeWrapperController::shouldDebounce(quint64 logicalKey)
{
    const qint64 now = Clock::instance().nowMs();
    const auto last = _lastKeyPressTimes.constFind(logicalKey);
    if (last != _lastKeyPressTimes.constEnd() && now - *last < kDebounceMs)
        return true;
    _lastKeyPressTimes.insert(logicalKey, now);
    return false;
}

bool ChatHomeWrapperController::_chatPageIsTextInputMode() const
{
    // Read by name: a page without this property yields an invalid QVariant, which counts as
    // false.
    return _chatPage && _chatPage->property("isTextInputMode").toBool();
}

// True means the call was made, not that the page did anything; it is false without a page or when
// the page has no such method.
bool ChatHomeWrapperController::_invokeChatPage(const char *method)
{
    if (!_chatPage)
        return false;
    const bool invoked = QMetaObject::invokeMethod(_chatPage, method);
    if (!invoked)
        qCDebug(lcHome).noquote() << u"[ChatHomeWrapper] Chat page call failed: "_s + QString::fromLatin1(method);
    return invoked;
}

void ChatHomeWrapperController::_closePickerRoute()
{
    AppNavigator::instance().maybePop();
    _isFilePickerOpen = false;
}

void ChatHomeWrapperController::_refreshAvatarFromStore()
{
    const auto stored = Preferences::instance().getString(u"profile_image_url"_s).value_or(QString());
    // This runs on stack changes while the home is uncovered, so an unchanged picture must not
    // signal the header again.
    if (stored == _avatarUrl)
        return;
    _avatarUrl = stored;
    Q_EMIT profileChanged();
}

bool ChatHomeWrapperController::_isCoveredByRoute() const
{
    return AppNavigator::instance().depth() > _routeDepth;
}

// Closes one thing per press and answers whether the key was used. The order is a covering route,
// the profile, text input, the picker, and last whatever route is on top.
bool ChatHomeWrapperController::_handleEscape()
{
    if (shouldDebounce(LogicalKey::Escape))
        return true;
    // Only the top-most thing closes: a drawer, menu or page above the home
    // container before anything of the page under it.
    if (_isCoveredByRoute()) {
        // The covering route may be the picker itself, so the flag is dropped before anything
        // closes.
        _isFilePickerOpen = false;
        // A page that must not simply close (the questionnaire) takes its back first.
        if (BackButtonDispatcher::instance().dispatch())
            return true;
        return AppNavigator::instance().maybePop();
    }
    // The profile is a page inside the home, not a route, so popping the stack would not leave it.
    if (_currentIndex == kProfileIndex) {
        goBackFromProfile();
        return true;
    }
    if (_currentIndex == 0 && _chatPage && _chatPageIsTextInputMode()) {
        _invokeChatPage("closeTextInputMode");
        return true;
    }
    if (_isFilePickerOpen) {
        _isFilePickerOpen = false;
        if (AppNavigator::instance().maybePop())
            return true;
    }
    // When the home is the first route nothing is popped, and the false answer lets the key go on
    // to the window.
    return AppNavigator::instance().maybePop();
}

// Answers true when the key was used, which makes eventFilter withhold it from the window. The
// checks at the top let keys pass untouched, and their order matters: the ones on focus and
// covering routes must come before any shortcut acts.
bool ChatHomeWrapperController::handleKeyEvent(quint64 key, KeyPhase phase, bool controlOrMetaHeld, KeyFocus focus)
{
    // Releases and auto-repeats are passed on, so holding a key triggers its shortcut once.
    if (phase != KeyPhase::Down)
        return false;
    if (KeyboardShortcutManager::instance().isSuspended())
        return false;
    if (isBanned())
        return false;
    // An open dialog or sheet owns the keyboard, Escape included: it closes
    // itself, and nothing behind it may act.
    if (focus == KeyFocus::Overlay)
        return false;
    // Typing keeps its keys: arrows move the cursor, letters, Space and Enter
    // edit, the editing shortcuts work. Only Escape leaves the field's page.
    if (focus == KeyFocus::EditingText && key != LogicalKey::Escape)
        return false;
    // A focused button is pressed by Enter and Space, as a click would.
    if (focus == KeyFocus::Control && (key == LogicalKey::Enter || key == LogicalKey::Space))
        return false;

    // A page pushed over the home container keeps its keys: the hidden tabs
    // and pages under it do not act on them. Escape still closes the top-most
    // thing, Ctrl+F still opens the inbox, "=" still closes the picker.
    if (_isCoveredByRoute() && key != LogicalKey::Escape && !(key == LogicalKey::KeyF && controlOrMetaHeld)
        && !(key == LogicalKey::Equal && _isFilePickerOpen))
        return false;

    // While its tab is current, the connect page has first say on any key that got this far,
    // Escape and arrows included. A page without the method, or one that answers false, leaves the
    // key to the shortcuts below.
    if (_currentIndex == 2 && _connectPage) {
        QVariant answer;
        const bool invoked = QMetaObject::invokeMethod(_connectPage, "handleGlobalKey", Q_RETURN_ARG(QVariant, answer),
                                                       Q_ARG(QVariant, QVariant(double(key))));
        if (invoked && answer.toBool())
            return true;
    }

    if (key == LogicalKey::Escape)
        return _handleEscape();

    // The arrows wrap around: left from tab 0 leads to the last tab, and right from the last tab
    // leads to 0. They are not debounced, so quick presses each move one tab.
    if (key == LogicalKey::ArrowLeft) {
        requestTab(_currentIndex > 0 ? _currentIndex - 1 : kTabCount - 1);
        return true;
    }
    // An index beyond the last tab matches neither branch; the key is then used up without a move.
    if (key == LogicalKey::ArrowRight) {
        if (_currentIndex < kTabCount - 1)
            requestTab(_currentIndex + 1);
        else if (_currentIndex == kTabCount - 1)
            requestTab(0);
        return true;
    }

    if (key == LogicalKey::KeyF && controlOrMetaHeld) {
        // Keeps a quick double press from stacking two inboxes. The dropped press still counts as
        // used.
        if (shouldDebounce(key))
            return true;
        QVariantMap arguments;
        arguments.insert(u"contacts"_s, _contacts);
        arguments.insert(u"showHeader"_s, true);
        AppNavigator::instance().push(u"DMInboxScreen"_s, arguments);
        return true;
    }

    // The remaining shortcuts drive the chat page, so they need the talk tab, a page to call and
    // text input mode switched off.
    if (_currentIndex != 0 || !_chatPage || _chatPageIsTextInputMode())
        return false;

    if (key == LogicalKey::Enter) {
        if (shouldDebounce(key))
            return true;
        return _invokeChatPage("toggleTextInputMode");
    }
    if (key == LogicalKey::Space) {
        if (shouldDebounce(key))
            return true;
        return _invokeChatPage("toggleVoiceModeFromShortcut");
    }
    if (key == LogicalKey::Equal) {
        if (shouldDebounce(key))
            return true;
        if (_isFilePickerOpen) {
            _closePickerRoute();
            return true;
        }
        // Set before the call because the page may report the picker closed while the call still
        // runs; set afterwards, the flag would stay on with no picker open.
        _isFilePickerOpen = true;
        if (!_invokeChatPage("showAttachmentPickerFromShortcut")) {
            _isFilePickerOpen = false;
            return false;
        }
        return true;
    }
    return false;
}

bool ChatHomeWrapperController::eventFilter(QObject *watched, QEvent *event)
{
    // Key events reach the window first and then its items; the window's
    // delivery is the one application-wide sighting of each key.
    if ((event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) || !qobject_cast<QWindow *>(watched))
        return QObject::eventFilter(watched, event);
    auto *keyEvent = static_cast<QKeyEvent *>(event);
    // The release is tested first, so the releases that come with auto-repeat count as Up and not
    // as Repeat.
    const auto phase = event->type() == QEvent::KeyRelease ? KeyPhase::Up
                       : keyEvent->isAutoRepeat()          ? KeyPhase::Repeat
                                                           : KeyPhase::Down;
    // The focus is narrowed in order: overlay, editable text, then control. The later tests run
    // only while it is still Page, so a text field reachable by Tab counts as text and not as a
    // button. With no focus object it stays Page.
    auto focus = KeyFocus::Page;
    if (auto *focusObject = QGuiApplication::focusObject()) {
        // A popup's item always sits in the window's overlay layer,
        // whichever item the popup was declared in.
        for (auto *item = qobject_cast<QQuickItem *>(focusObject); item; item = item->parentItem()) {
            // Compared by class name, which needs no private Qt Quick header.
            if (item->inherits("QQuickOverlay")) {
                focus = KeyFocus::Overlay;
                break;
            }
        }
        if (focus == KeyFocus::Page) {
            // Both answers are needed: a read-only field may accept input method events, yet
            // typing does not change it, so shortcuts stay active there.
            QInputMethodQueryEvent query(Qt::ImEnabled | Qt::ImReadOnly);
            // sendEvent delivers at once, so the query can live on the stack. It also passes
            // through this filter, which ignores it by its type.
            QCoreApplication::sendEvent(focusObject, &query);
            if (query.value(Qt::ImEnabled).toBool() && !query.value(Qt::ImReadOnly).toBool())
                focus = KeyFocus::EditingText;
        }
        // What Tab reaches is a button; the pages take focus on a click only.
        if (auto *item = qobject_cast<QQuickItem *>(focusObject);
            focus == KeyFocus::Page && item && item->activeFocusOnTab())
            focus = KeyFocus::Control;
    }
    // Either modifier counts, because on macOS Qt reports Command as Control and the Control key
    // as Meta.
    const bool controlOrMeta = keyEvent->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    const auto key = LogicalKey::fromQtKey(keyEvent->key(), keyEvent->modifiers());
    return handleKeyEvent(key, phase, controlOrMeta, focus);
}

} // namespace tovana
