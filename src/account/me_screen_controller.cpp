/*
 * Feeds a profile page: name, photo, counts, menu actions and sign-out. start and reload run
 * loadUserData, which shows stored values first and then improves them with what the backend
 * answers, emitting changed after each step. Menu actions report an event and push a page; those
 * that can alter the figures reload them on return, through the navigator's stackChanged signal or
 * the page's result. Coroutines here can outlive the page or the root, so they hold guarded
 * pointers and check them after waits.
 */
#include "me_screen_controller.h"

#include "foundation/app_services.h"
#include "foundation/mixpanel_analytics_service.h"
#include "foundation/preferences.h"
#include "foundation/user_api.h"
#include "platform/detach.h"
#include "platform/identity_client.h"
#include "shell/app_navigator.h"

#include <QLoggingCategory>

#include <algorithm>
#include <limits>

Q_LOGGING_CATEGORY(lcMeScreen, "tovana.account.me")

using namespace Qt::StringLiterals;

namespace tovana {

MeScreenController::MeScreenController(QObject *parent)
    : QObject(parent)
    , _counts(std::make_unique<ServiceFriendCounts>())
{
}

MeScreenController::~MeScreenController() = default;

// Null is ignored, so a root once set is not cleared this way. The navigator is connected only if
// the root already has one at this moment.
void MeScreenController::setServices(AppServices *services)
{
    if (!services || services == _services)
        return;
    _services = services;
    if (auto *navigator = services->navigator())
        connect(navigator, &AppNavigator::stackChanged, this, &MeScreenController::_onStackChanged);
    Q_EMIT servicesChanged();
}

// Null is ignored, which keeps _counts always set; loadUserData uses it unchecked. The old source
// is destroyed at once, so replace it before a load starts and not while one is waiting on it.
void MeScreenController::setFriendCounts(std::unique_ptr<FriendCounts> counts)
{
    if (counts)
        _counts = std::move(counts);
}

// Empty below 1, the number up to 9, then capped: 0 gives no text, 9 gives 9 and 10 gives 9+.
QString MeScreenController::badgeText(int count)
{
    if (count < 1)
        return {};
    return count > 9 ? u"9+"_s : QString::number(count);
}

QString MeScreenController::friendRequestsSubtitle() const
{
    return _pendingRequests < 1 ? u"View requests"_s : u"%1 pending"_s.arg(_pendingRequests);
}

QUrl MeScreenController::photoSource() const
{
    if (_photoUrl.startsWith(u"local://"_s) && _services) {
        const auto path = _services->preferences().getString(u"profile_image_local_path"_s).value_or(QString());
        return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
    }
    const QUrl url(_photoUrl);
    return url.scheme() == u"https"_s || url.scheme() == u"http"_s ? url : QUrl();
}

void MeScreenController::start()
{
    // A call before the services are set leaves _started false, so a later call can still do the
    // work. Once it is true, further calls do nothing; reload is the way to load again.
    if (_started || !_services)
        return;
    _started = true;
    detach(loadUserData(), lcMeScreen());
    _track(u"me_screen_opened"_s);
}

void MeScreenController::reload()
{
    if (_services)
        detach(loadUserData(), lcMeScreen());
}

// Works in stages: stored name and photo, the name from the backend, the stored intros, then the
// backend's counts. Each waiting stage has its own try block, so a failure in one is logged and
// the next still runs. It needs _services to be set, as it uses them at once; start and reload
// check that.
QCoro::Task<> MeScreenController::loadUserData()
{
    // The root can end while the backend answers (its window closed), with
    // this page or without it: every step after a wait checks both.
    QPointer<MeScreenController> self(this);
    QPointer<AppServices> services(_services);
    auto &preferences = _services->preferences();

    // No wait comes before these lines, so the page has something to show while the backend is
    // asked.
    _displayName = preferences.getName().value_or(u"User"_s);
    _photoUrl = preferences.getString(u"profile_image_url"_s).value_or(QString());
    _loading = false;
    Q_EMIT changed();

    try {
        const auto userId = co_await preferences.getUserId();
        std::optional<UserModel> read;
        if (services && userId && !userId->isEmpty()) {
            UserApi users;
            read = co_await users.getUserData(*userId);
        }
        // Only the root is checked here: the fresh name is stored even when the page has gone, and
        // self is checked before the page's own fields are touched.
        if (read && services) {
            const auto &user = *read;
            if (user.firstName && user.lastName) {
                const auto name = (*user.firstName + u' ' + *user.lastName).trimmed();
                // Two blank names trim to nothing, and two names holding the word null join to
                // this text; in both cases the stored name stays.
                if (!name.isEmpty() && name != u"null null"_s) {
                    services->preferences().saveName(name);
                    if (!self)
                        co_return;
                    _displayName = name;
                    Q_EMIT changed();
                }
            }
        }
    } catch (const std::exception &error) {
        qCWarning(lcMeScreen).noquote() << u"Error fetching user data from API: "_s + QString::fromUtf8(error.what());
    }
    if (!self || !services)
        co_return;

    try {
        const auto userId = co_await services->preferences().getUserId();
        if (!self || !services)
            co_return;
        if (userId && !userId->isEmpty()) {
            // The key ends in the user id, so accounts on one device keep separate counts; a count
            // not stored yet reads as 0.
            _intros = int(services->preferences().getInt(u"successful_connects_"_s + *userId).value_or(0));
            Q_EMIT changed();
        }
    } catch (const std::exception &error) {
        qCWarning(lcMeScreen).noquote() << u"Error loading connections count: "_s + QString::fromUtf8(error.what());
    }
    if (!self || !services)
        co_return;

    try {
        // The device counts only its own calls: the backend's count, when
        // higher, is the one the match history agrees with (the connect
        // screen raises the stored count the same way).
        const auto userId = co_await services->preferences().getUserId();
        if (!self || !services)
            co_return;
        const auto counted = co_await _counts->successfulConnections();
        if (!self || !services)
            co_return;
        // The count is only ever raised here: with 5 stored, an answer of 7 is shown and stored,
        // while 3 or no answer leaves 5.
        if (counted && userId && !userId->isEmpty() && *counted > _intros) {
            // Limited before it is narrowed to int, so an answer of 3000000000 becomes the largest
            // int instead of wrapping to another number.
            _intros = int(std::min<qint64>(*counted, std::numeric_limits<int>::max()));
            services->preferences().setInt(u"successful_connects_"_s + *userId, _intros);
            Q_EMIT changed();
        }
        const auto pending = co_await _counts->pendingReceived();
        // From here on only the page's own members are used, so the root no longer matters.
        if (!self)
            co_return;
        // No answer keeps the old figure, while an answered 0 is written and clears the badge.
        if (pending) {
            _pendingRequests = *pending;
            Q_EMIT changed();
        }
        // Asked after the pending requests, one at a time; an exception from the earlier questions
        // in this block skips this one too.
        const auto friends = co_await _counts->friends();
        if (!self)
            co_return;
        if (friends) {
            _friends = *friends;
            Q_EMIT changed();
        }
    } catch (const std::exception &error) {
        qCWarning(lcMeScreen).noquote() << u"Error loading friend data: "_s + QString::fromUtf8(error.what());
    }
}

void MeScreenController::_track(const QString &event, const QVariantMap &properties)
{
    if (_services)
        _services->productAnalytics().track(event, properties);
}

void MeScreenController::_menuTapped(const QString &item)
{
    _track(u"me_menu_tapped"_s, {{u"item"_s, item}});
}

// Opens a page whose visit may change the figures. The depth is noted before the push, so that it
// is the depth of this page: pushed from depth 1, the stack grows to 2 and the reload comes when
// it is back at 1.
void MeScreenController::_openAndReload(const QString &page, const QVariantMap &arguments)
{
    auto *navigator = _services ? _services->navigator() : nullptr;
    if (!navigator)
        return;
    _returnDepth = navigator->depth();
    navigator->push(page, arguments);
}

// Runs on every stack change, while a _returnDepth of -1 means no return is awaited. A stack below
// the noted depth counts as a return as well, for pages removed together.
void MeScreenController::_onStackChanged()
{
    auto *navigator = _services ? _services->navigator() : nullptr;
    if (!navigator || _returnDepth < 0 || navigator->depth() > _returnDepth)
        return;
    // Reset before the reload, so later stack changes do not load again for the same visit.
    _returnDepth = -1;
    reload();
}

void MeScreenController::editProfile()
{
    _track(u"hero_edit_tapped"_s);
    _openAndReload(u"ProfileEditScreen"_s);
}

void MeScreenController::openIntros()
{
    _track(u"highlight_pill_tapped"_s, {{u"pill"_s, u"conversations"_s}, {u"count"_s, _intros}});
    // A plain push with no depth noted, so coming back from this page does not reload.
    if (auto *navigator = _services ? _services->navigator() : nullptr)
        navigator->push(u"MatchHistoryScreen"_s);
}

void MeScreenController::openFriends()
{
    _track(u"highlight_pill_tapped"_s, {{u"pill"_s, u"friends"_s}, {u"count"_s, _friends}});
    _openAndReload(u"FriendsScreen"_s, {{u"initialTab"_s, 0}});
}

void MeScreenController::openFriendRequests()
{
    _menuTapped(u"Friend Requests"_s);
    detach(_openFriendRequests(), lcMeScreen());
}

// Waits for the friends page to close and looks at its result. An int is taken as the new number
// of pending requests with no question to the backend; anything else, such as an empty result,
// leads to a full reload. It does not use _returnDepth, so this visit causes no second load
// through _onStackChanged.
QCoro::Task<> MeScreenController::_openFriendRequests()
{
    QPointer<MeScreenController> self(this);
    auto *navigator = _services ? _services->navigator() : nullptr;
    if (!navigator)
        co_return;
    auto closing = navigator->pushForResult(u"FriendsScreen"_s, {{u"initialTab"_s, 1}});
    const QVariant result = co_await std::move(closing);
    if (!self)
        co_return;
    if (result.typeId() == QMetaType::Int) {
        _pendingRequests = result.toInt();
        Q_EMIT changed();
        co_return;
    }
    reload();
}

void MeScreenController::openPartyInvites()
{
    _menuTapped(u"Party Invites"_s);
    if (auto *navigator = _services ? _services->navigator() : nullptr)
        navigator->push(u"PartyInvitesScreen"_s);
}

void MeScreenController::openMatchHistory()
{
    _menuTapped(u"Match History"_s);
    if (auto *navigator = _services ? _services->navigator() : nullptr)
        navigator->push(u"MatchHistoryScreen"_s);
}

void MeScreenController::openSettings()
{
    _menuTapped(u"Preferences"_s);
    if (auto *navigator = _services ? _services->navigator() : nullptr)
        navigator->push(u"SettingsScreen"_s);
}

void MeScreenController::openSupport()
{
    _menuTapped(u"Support & Feedback"_s);
    if (auto *navigator = _services ? _services->navigator() : nullptr)
        navigator->push(u"SupportAndFeedbackScreen"_s);
}

void MeScreenController::openTerms()
{
    _menuTapped(u"Terms & Privacy"_s);
    if (auto *navigator = _services ? _services->navigator() : nullptr)
        navigator->push(u"TermsAndPrivacy"_s, {{u"isFirstTime"_s, false}});
}

void MeScreenController::signOut()
{
    // Ignores further taps once a sign-out has begun.
    if (_signingOut || !_services)
        return;
    detach(handleSignOut(), lcMeScreen());
}

QCoro::Task<> MeScreenController::handleSignOut()
{
    QPointer<MeScreenController> self(this);
    // Everything below runs on the root's services: sign-out finishes even
    // when this page is gone before it does.
    QPointer<AppServices> services = _services;
    // Set before the first wait, so a second tap during it already finds the guard closed.
    _signingOut = true;
    Q_EMIT changed();
    // Reported before the identity is signed out and the settings are cleared.
    _track(u"sign_out_clicked"_s, {{u"source"_s, u"me_screen"_s}});
    // Carries the failure out of the handler, because C++ does not allow co_await inside a catch
    // block.
    bool failed = false;
    try {
        // When this throws, the clearing on the next line is skipped, and the one after the
        // handler takes its place.
        co_await services->identityClient().signOut();
        co_await services->preferences().clearAll();
    } catch (const std::exception &error) {
        qCWarning(lcMeScreen) << "sign-out failed:" << error.what();
        failed = true;
    }
    // Whatever failed, nothing of this person stays for the next one.
    if (failed && services)
        co_await services->preferences().clearAll();
    // Reached after a failure too, and it asks only for the root: the whole stack gives way to the
    // sign-in screen even if this page has already gone.
    if (services && services->navigator())
        services->navigator()->pushAndRemoveUntil(u"UnifiedAuthScreen"_s);
}

} // namespace tovana
