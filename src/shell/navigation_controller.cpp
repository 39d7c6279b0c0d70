/*
 * Loads the side menu's data and opens the pages behind its entries. start() runs initialize()
 * detached; it shows cached statistics first and then replaces them with fresh ones. Results go
 * into a NavigationState, whose changed signal the controller passes on as stateChanged. The state
 * can disappear during a load, so it is checked again after the awaits.
 */
#include "navigation_controller.h"

#include "app_navigator.h"
#include "foundation/app_localizations.h"
#include "platform/detach.h"
#include "platform/haptics.h"

#include <QLocale>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSideMenu, "tovana.shell.sidemenu")

using namespace Qt::StringLiterals;

namespace tovana {

void NavigationState::setUserStats(std::optional<UserStats> stats)
{
    // The setters notify on every call, even when the value is the same as before.
    _userStats = std::move(stats);
    Q_EMIT changed();
}

void NavigationState::setOnboardingProgress(std::optional<OnboardingProgress> progress)
{
    _onboardingProgress = progress;
    Q_EMIT changed();
}

void NavigationState::setLoading(bool loading)
{
    _isLoading = loading;
    Q_EMIT changed();
}

NavigationController::NavigationController(QObject *parent)
    : QObject(parent)
    , _service(std::make_shared<NavigationService>())
    , _state(new NavigationState(this))
{
    connect(_state, &NavigationState::changed, this, &NavigationController::stateChanged);
}

NavigationController::~NavigationController()
{
    // Loads still running find the state gone and change nothing.
    delete _state;
}

void NavigationController::start()
{
    detach(initialize(), lcSideMenu());
}

QCoro::Task<> NavigationController::initialize()
{
    QPointer<NavigationState> state = _state;
    const auto service = _service; // kept alive by the running load
    if (!state)
        co_return;
    state->setLoading(true);
    try {
        // Cached statistics end the loading display early, so the menu is usable while the fresh
        // load goes on.
        auto cached = co_await service->loadCachedUserStats();
        if (cached && state) {
            state->setUserStats(cached);
            state->setLoading(false);
        }
        // QCoro tasks start when they are created, so the four loads overlap instead of each
        // waiting for the one before.
        auto statsTask = service->loadUserStats();
        auto progressTask = service->loadOnboardingProgress();
        auto sessionsTask = service->loadRecentSessions();
        auto ratedTask = service->hasRatedApp();
        // All four are awaited before anything is stored: if one throws, the cached statistics
        // stay in place.
        const auto stats = co_await std::move(statsTask);
        const auto progress = co_await std::move(progressTask);
        co_await std::move(sessionsTask);
        co_await std::move(ratedTask);
        if (state) {
            state->setUserStats(stats);
            state->setOnboardingProgress(progress);
            // One notification for the recent sessions and one for the rated flag; neither value
            // is kept in the state.
            state->touch();
            state->touch();
            if (!state->onboardingProgress())
                detach(service->refreshOnboardingProgress(), lcSideMenu());
        }
    } catch (const std::exception &error) {
        qCDebug(lcSideMenu).noquote() << u"Error initializing navigation: "_s + QString::fromUtf8(error.what());
    }
    // Outside the try block, so loading also ends after a failed load.
    if (state)
        state->setLoading(false);
}

QVariantList NavigationController::menuItems() const
{
    const auto texts = lookupAppLocalizations(AppLocalizations::resolveLanguage(QLocale().name()));
    const auto item = [](const QString &title, const QString &icon) {
        QVariantMap map;
        map.insert(u"title"_s, title);
        map.insert(u"icon"_s, icon);
        return QVariant(map);
    };
    return {item(u"Edit Profile"_s, u"person_outline"_s), item(u"Settings"_s, u"settings"_s),
            item(u"Support & Feedback"_s, u"support_agent"_s),
            item(texts->text(u"terms_privacy"_s), u"privacy_tip_outlined"_s)};
}

void NavigationController::activate(int index)
{
    auto &helpers = appNavigator();
    // The indexes follow the order of the list in menuItems(); reordering one means reordering the
    // other. An index outside 0 to 3 does nothing.
    switch (index) {
    case 0:
        helpers.toProfileEdit();
        break;
    case 1:
        helpers.toSettings();
        break;
    case 2:
        helpers.toSupportAndFeedback();
        break;
    case 3:
        helpers.toTermsAndPrivacy();
        break;
    default:
        break;
    }
}

void NavigationController::close()
{
    Haptics::light();
    // Pops only while the menu is the top page, so a late or repeated close does not remove
    // another page.
    auto &navigator = AppNavigator::instance();
    if (navigator.topPage() == u"SideNavigationScreen"_s)
        navigator.pop();
}

} // namespace tovana
