#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace tovana {

class AppServices;
class Preferences;

// The backend's answer to "is this account suspended?".
struct BanStatus
{
    bool isBanned = false;
    std::optional<QString> banType; // "permanent_ban", "temporary_ban" or "device_ban"
    std::optional<QString> banReason;
    std::optional<QString> banExpiresAt; // ISO-8601; without a zone it is local time
    std::optional<QString> banMessage;
    bool canAppeal = true;
    bool isDeviceBanned = false;

    // A member of the wrong JSON kind makes the whole record unreadable
    // (FormatException).
    [[nodiscard]] static BanStatus fromJson(const QJsonObject &json);
    [[nodiscard]] QJsonObject toJson() const;
    // What a 403 "device_banned" answer stands for.
    [[nodiscard]] static BanStatus deviceBanned();

    [[nodiscard]] bool isPermanent() const { return banType == QStringLiteral("permanent_ban"); }
    [[nodiscard]] bool isTemporary() const { return banType == QStringLiteral("temporary_ban"); }
    // Milliseconds left of a temporary ban with a readable expiry (never
    // negative); nothing otherwise.
    [[nodiscard]] std::optional<qint64> remainingMs(const QDateTime &now) const;
    // "2 days", "1 hour", "5 minutes", "Less than a minute", or empty.
    [[nodiscard]] QString remainingTimeFormatted(const QDateTime &now) const;

    friend bool operator==(const BanStatus &, const BanStatus &) = default;
};

// The daily ban check: GET "/safety/ban-status" once within 24 hours unless
// forced, the last answer kept in the settings so the suspension holds when
// the backend cannot be reached. The kept answer belongs to the account it
// was fetched for; another account's is ignored. Never fails: whatever goes
// wrong gives the kept answer or "not banned".
class BanStatusService
{
public:
    static constexpr qint64 kTimeoutMs = 10'000;
    static constexpr qint64 kCheckIntervalMs = 24LL * 60 * 60 * 1000;

    explicit BanStatusService(AppServices &services);
    // The process-wide service reads whichever root is current at each call,
    // so a root replaced later (sign-in, tests) is never left dangling.
    BanStatusService() = default;
    virtual ~BanStatusService() = default;

    virtual QCoro::Task<BanStatus> checkBanStatus(bool forceRefresh);
    // Forgets the kept answer in memory and in the settings.
    virtual void clearCache();

    // The settings keys of the kept answer, removed at sign-out and sign-in.
    static void removeStoredStatus(Preferences &preferences);

    // The one the home container asks; the app's is built over the current root.
    static BanStatusService &instance();
    // nullptr restores the default service.
    static void setInstance(std::shared_ptr<BanStatusService> service);

private:
    std::optional<BanStatus> _loadCachedStatus(const QString &userId);
    void _saveCachedStatus(const BanStatus &status, const QString &userId);
    [[nodiscard]] bool _shouldCheckApi() const;
    [[nodiscard]] QDateTime _now() const;

    AppServices &_root() const;
    AppServices *_services = nullptr;
    std::optional<BanStatus> _cachedStatus;
    QString _cachedUserId;
    // Tells a coroutine that resumes after this object went.
    QObject _context;
};

} // namespace tovana
