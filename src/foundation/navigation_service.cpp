/*
 * Serves menu data from entries in StorageService, asks the chat and user APIs where needed, and
 * writes their answers back to the same entries. Progress and sessions stop at a usable cache
 * entry, while the user statistics are read from the cache, fetched over the network and then read
 * again. The service may be destroyed while a request is pending, so the loads that go on using it
 * after a co_await hold a QPointer to _context and leave once that is null. Fetching the
 * statistics also rewrites the sessions entry that loadRecentSessions reads.
 */
#include "navigation_service.h"

#include "json_read.h"
#include "network_failure.h"
#include "platform/service_parts.h"
#include "preferences.h"
#include "storage_service.h"
#include "token_provider.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcNavigationService, "tovana.foundation.navigation")

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

const QString kCachedIntake = u"cached_intake"_s;
const QString kCachedSessions = u"cached_sessions"_s;
const QString kCachedStreaks = u"cached_streaks"_s;
const QString kCachedUserData = u"cached_user_data"_s;
// Plain text entries, unlike the JSON objects under the keys above, so they do not go through
// cachedObject or writeCache.
const QString kStoredUserName = u"userName"_s;
const QString kStoredUserHandle = u"userHandle"_s;

// A cache entry's JSON object; nothing when the entry is absent or empty.
// An entry that is not a JSON object raises, so its load fails.
std::optional<QJsonObject> cachedObject(const QString &key)
{
    const auto text = StorageService::instance().getString(key);
    if (!text || text->isEmpty())
        return std::nullopt;
    QJsonParseError error;
    const auto document = QJsonDocument::fromJson(text->toUtf8(), &error);
    // Valid JSON can still be the wrong shape: an array such as [1] parses without an error, so
    // isObject has to be tested too.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw FormatException(u"cache entry \"%1\" is not a JSON object"_s.arg(key));
    return document.object();
}

void writeCache(const QString &key, const QJsonObject &json)
{
    StorageService::instance().setString(key, QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)));
}

// By the sessions' own times, not the list's order: the history comes
// newest first, the drawer pages through it in that order, and a cached
// list may be older than that rule.
QList<SessionsData> lastThreeNewestFirst(const QList<SessionsData> &sessions)
{
    QList<SessionsData> recent(sessions.cbegin(), sessions.cend());
    // A session without a timestamp counts as 0 and sinks to the end, and equal times keep the
    // order they had in the list. Timestamps 5, none, 9, 7 become 9, 7, 5, none, and the cut below
    // leaves 9, 7, 5.
    std::stable_sort(recent.begin(), recent.end(), [](const SessionsData &a, const SessionsData &b) {
        return a.timestamp.value_or(0) > b.timestamp.value_or(0);
    });
    // Only ever shortens: resizing a list of one or two would pad it with default-made sessions.
    if (recent.size() > 3)
        recent.resize(3);
    return recent;
}

// An empty string counts the same as an absent one, so callers may dereference the value once this
// holds.
bool usable(const std::optional<QString> &value)
{
    return value && !value->isEmpty();
}

} // namespace

// Tries the finished flag, then the cache entry, then the API, and stops at the first that settles
// it. An empty result stands both for a finished intake and for progress that could not be loaded,
// so a caller cannot tell the two apart.
QCoro::Task<std::optional<OnboardingProgress>> NavigationService::loadOnboardingProgress()
{
    // Has to be made before the first co_await, while the service still exists. It turns null when
    // _context is destroyed along with the service, and after each wait it is tested before any
    // member is touched.
    QPointer<QObject> alive(&_context);
    try {
        auto &prefs = Preferences::instance();
        if (prefs.getInTakeStatus()) {
            qCDebug(lcNavigationService).noquote() << u"User has completed all intake questions"_s;
            co_return std::nullopt;
        }

        // Only completed is required here. An entry holding just completed 5 gives 5 of 18 without
        // a request, while an entry without completed falls through to the API.
        if (const auto cached = cachedObject(kCachedIntake)) {
            if (const auto completed = JsonRead::integer(*cached, u"completed"_s)) {
                co_return OnboardingProgress{*completed,
                                             JsonRead::integer(*cached, u"total"_s).value_or(kDefaultIntakeTotal)};
            }
        }

        const auto userId = co_await prefs.getUserId();
        if (!alive)
            co_return std::nullopt;
        auto token = co_await TokenProvider::instance().storedToken();
        if (!alive)
            co_return std::nullopt;
        // A refresh is tried only when no token is stored or the stored one is empty. An empty
        // fresh token is not taken over, so the usable test further down still skips the request.
        if (!usable(token)) {
            try {
                const auto fresh = co_await TokenProvider::instance().refresh();
                if (!alive)
                    co_return std::nullopt;
                if (!fresh.isEmpty())
                    token = fresh;
            } catch (...) {
                // Without a fresh token the read below is simply skipped.
            }
        }

        if (usable(userId) && usable(token)) {
            std::exception_ptr failure;
            try {
                const auto intake = co_await _chatApi.getInTake(*userId, *token);
                if (!alive)
                    co_return std::nullopt;
                std::optional<ProgressData> progress;
                if (intake.getInTakeResponseModel)
                    progress = intake.getInTakeResponseModel->progress;
                // An answer without progress counts as 0 of 18. It is cached like any other, so
                // later loads return it without a request until refreshOnboardingProgress drops
                // the entry.
                const qint64 completed = progress ? progress->completed.value_or(0) : 0;
                const qint64 total = progress ? progress->total.value_or(kDefaultIntakeTotal) : kDefaultIntakeTotal;
                qCDebug(lcNavigationService).noquote()
                    << u"Intake progress loaded from API: %1/%2 questions completed"_s.arg(completed).arg(total);
                writeCache(kCachedIntake, QJsonObject{{u"completed"_s, completed}, {u"total"_s, total}});
                co_return OnboardingProgress{completed, total};
            } catch (const std::exception &e) {
                qCDebug(lcNavigationService).noquote()
                    << u"API error loading intake progress: "_s + NetworkFailure::text(e);
            }
        }
    } catch (const std::exception &e) {
        qCDebug(lcNavigationService).noquote() << u"Error loading onboarding progress: "_s + NetworkFailure::text(e);
    }
    co_return std::nullopt;
}

// Removing the entry first is what makes the load go past its cache step. If the API then fails,
// there is no earlier figure to fall back on and the result is empty. A finished intake also still
// gives an empty result, because that flag is tested before the cache.
QCoro::Task<std::optional<OnboardingProgress>> NavigationService::refreshOnboardingProgress()
{
    StorageService::instance().remove(kCachedIntake);
    co_return co_await loadOnboardingProgress();
}

QCoro::Task<QList<SessionsData>> NavigationService::loadRecentSessions()
{
    QPointer<QObject> alive(&_context);
    try {
        if (const auto cached = cachedObject(kCachedSessions)) {
            const auto list = cached->value(u"sessions"_s);
            // A missing or null sessions value sends the load on to the API instead of passing for
            // an empty history.
            if (!list.isUndefined() && !list.isNull()) {
                if (const auto response = SessionsResponse::fromJson(*cached); response.sessions)
                    co_return lastThreeNewestFirst(*response.sessions);
            }
        }

        auto &prefs = Preferences::instance();
        const auto userId = co_await prefs.getUserId();
        if (!alive)
            co_return QList<SessionsData>{};
        const auto token = co_await TokenProvider::instance().storedToken();
        if (!alive)
            co_return QList<SessionsData>{};
        // Unlike loadOnboardingProgress, this asks for no fresh token: without a stored one the
        // result is an empty list.
        if (usable(userId) && usable(token)) {
            const auto response = co_await _chatApi.getSessionList(*userId, *token);
            if (!alive)
                co_return QList<SessionsData>{};
            if (response.sessions) {
                // The whole answer is stored, not just the three sessions returned; the sorting
                // and cutting are done again at each read.
                writeCache(kCachedSessions, response.toJson());
                co_return lastThreeNewestFirst(*response.sessions);
            }
        }
    } catch (const std::exception &e) {
        qCDebug(lcNavigationService).noquote() << u"Error loading recent sessions: "_s + NetworkFailure::text(e);
    }
    co_return QList<SessionsData>{};
}

// Gives its results only through the storage entries, which loadCachedUserStats and
// loadRecentSessions read later. The requests run one after another and each answer is stored
// before the next request starts. If the session list fails, the new user data is kept, but the
// streak is not asked for and its entry stays as it was.
QCoro::Task<> NavigationService::_fetchFreshUserStats()
{
    QPointer<QObject> alive(&_context);
    try {
        auto &prefs = Preferences::instance();
        const auto userId = co_await prefs.getUserId();
        if (!alive)
            co_return;
        const auto token = co_await TokenProvider::instance().storedToken();
        if (!alive)
            co_return;
        if (!userId || !token)
            co_return;

        const auto user = co_await _userApi.getUserData(*userId, *token);
        if (!alive)
            co_return;
        auto &storage = StorageService::instance();
        // Both parts must be present, since both are dereferenced for the display name. Otherwise
        // the stored name and the cached record keep their earlier values.
        if (user.firstName && user.lastName) {
            storage.setString(kStoredUserName, *user.firstName + u" "_s + *user.lastName);
            writeCache(kCachedUserData, user.toJson());
        }
        if (usable(user.handle))
            storage.setString(kStoredUserHandle, *user.handle);

        const auto sessions = co_await _chatApi.getSessionList(*userId, *token);
        if (!alive)
            co_return;
        if (sessions.sessions)
            writeCache(kCachedSessions, sessions.toJson());

        const auto streak = co_await _chatApi.getStreak(*userId, *token);
        if (!alive)
            co_return;
        if (streak.message) {
            writeCache(kCachedStreaks,
                       QJsonObject{{u"currentStreak"_s, JsonRead::orNull(streak.currentStreak)},
                                   {u"allTimeHighStreak"_s, JsonRead::orNull(streak.allTimeHighStreak)}});
        }
    } catch (const std::exception &e) {
        qCDebug(lcNavigationService).noquote() << u"Error fetching fresh stats: "_s + NetworkFailure::text(e);
    }
}

// Picks the name from three places: a cached user record with both name parts wins over the stored
// name, and Preferences is asked only if neither gave a usable one. The name may still be empty in
// the result; no result at all means that reading failed. There is no co_await in here, so no
// alive guard is needed.
QCoro::Task<std::optional<UserStats>> NavigationService::loadCachedUserStats()
{
    try {
        auto &storage = StorageService::instance();
        QString name = storage.getString(kStoredUserName).value_or(QString());

        if (const auto cached = cachedObject(kCachedUserData)) {
            const auto user = UserModel::fromJson(*cached);
            if (user.firstName && user.lastName) {
                name = *user.firstName + u" "_s + *user.lastName;
                storage.setString(kStoredUserName, name);
            }
        }

        // The literal text "null null" is treated as no name, both in what was found so far and in
        // what Preferences returns.
        const auto nullName = u"null null"_s;
        if (name.isEmpty() || name == nullName) {
            const auto stored = Preferences::instance().getName();
            if (stored && !stored->isEmpty() && *stored != nullName) {
                name = *stored;
                // Stored under userName as well, so the next call finds the name without asking
                // Preferences.
                storage.setString(kStoredUserName, name);
            }
        }
        co_return UserStats{name};
    } catch (const std::exception &e) {
        qCDebug(lcNavigationService).noquote() << u"Error loading cached stats: "_s + NetworkFailure::text(e);
    }
    co_return std::nullopt;
}

// The caller waits for the whole network refresh before getting a result. The refresh logs its
// standard exceptions instead of passing them on, so when offline the second read still gives the
// cached name.
QCoro::Task<std::optional<UserStats>> NavigationService::loadUserStats()
{
    QPointer<QObject> alive(&_context);
    try {
        const auto first = co_await loadCachedUserStats();
        if (!alive)
            co_return std::nullopt;
        co_await _fetchFreshUserStats();
        if (!alive)
            co_return std::nullopt;
        const auto second = co_await loadCachedUserStats();
        if (!alive)
            co_return std::nullopt;
        // The first read counts only when the second one failed; a second result with an empty
        // name still wins.
        co_return second ? second : first;
    } catch (const std::exception &e) {
        qCDebug(lcNavigationService).noquote() << u"Error loading user stats: "_s + NetworkFailure::text(e);
    }
    co_return std::nullopt;
}

QCoro::Task<bool> NavigationService::hasRatedApp()
{
    co_return Preferences::instance().getHasRatedApp();
}

OnboardingProgressRefreshService &OnboardingProgressRefreshService::instance()
{
    return ServiceParts::current().get<OnboardingProgressRefreshService>(
        [] { return std::unique_ptr<OnboardingProgressRefreshService>(new OnboardingProgressRefreshService()); });
}

// The loaded progress is only logged here. What lasts is the rewritten cache entry: this object
// has its own NavigationService, and other instances see the new figures through the shared
// storage.
QCoro::Task<> OnboardingProgressRefreshService::refreshProgress()
{
    try {
        qCDebug(lcNavigationService).noquote() << u"OnboardingProgressRefreshService: Refreshing intake progress..."_s;
        const auto progress = co_await _service.refreshOnboardingProgress();
        // Also the normal outcome for a finished intake, not only for a failed load.
        if (!progress) {
            qCDebug(lcNavigationService).noquote() << u"OnboardingProgressRefreshService: No progress data available"_s;
        } else {
            qCDebug(lcNavigationService).noquote()
                << u"OnboardingProgressRefreshService: Progress updated - %1/%2 questions completed"_s
                       .arg(progress->completed)
                       .arg(progress->total);
        }
    } catch (const std::exception &e) {
        qCDebug(lcNavigationService).noquote()
            << u"OnboardingProgressRefreshService: Error refreshing progress - "_s + NetworkFailure::text(e);
    }
}

} // namespace tovana
