#pragma once

#include "chat_api.h"
#include "sessions_response.h"
#include "user_api.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace tovana {

// How far the person is through the intake questionnaire.
struct OnboardingProgress
{
    qint64 completed = 0;
    qint64 total = 0;

    bool operator==(const OnboardingProgress &) const = default;
};

// What the side menu knows about the person; built from the cached record.
struct UserStats
{
    QString displayName;
};

// Loads what the side menu shows around its entries: the intake progress,
// the recent chat sessions and the person's statistics, each from its cache
// in the settings store first. Nothing here raises: failures are logged and
// give none or an empty list, and the caches keep what they held.
class NavigationService
{
public:
    QCoro::Task<std::optional<OnboardingProgress>> loadOnboardingProgress();
    // Drops the cached progress and loads it again.
    QCoro::Task<std::optional<OnboardingProgress>> refreshOnboardingProgress();
    // At most three, the most recent first.
    QCoro::Task<QList<SessionsData>> loadRecentSessions();
    QCoro::Task<std::optional<UserStats>> loadUserStats();
    QCoro::Task<std::optional<UserStats>> loadCachedUserStats();
    QCoro::Task<bool> hasRatedApp();

    // Questions in the intake when the backend does not say.
    static constexpr qint64 kDefaultIntakeTotal = 18;

private:
    QCoro::Task<> _fetchFreshUserStats();

    UserApi _userApi;
    ChatApi _chatApi;
    // Tells a coroutine that resumes after this object went.
    QObject _context;
};

// Lets the intake questionnaire drop the cached progress after answers change
// and load it again; the side menu shows it the next time it opens.
class OnboardingProgressRefreshService
{
public:
    static OnboardingProgressRefreshService &instance();

    QCoro::Task<> refreshProgress();

private:
    NavigationService _service;
};

} // namespace tovana
