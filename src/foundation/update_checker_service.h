#pragma once

#include "package_info.h"
#include "update_check_result.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace tovana {

class ClockTimer;

// Asks the backend whether a newer client exists: at start when the last good
// answer is a day old (or there is none), every 24 hours while the process
// runs, and whenever forced. Only one request runs at a time. The outcome is
// logged and kept; no screen shows it.
class UpdateCheckerService : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kCheckIntervalMs = 86'400'000;
    static constexpr qint64 kResponseLimitMs = 3'000;

    static UpdateCheckerService &instance();
    // Drops the shared instance with its timer; the next instance() starts afresh.
    static void resetInstance();

    // Where the package information comes from (the build by default). A
    // reader that throws leaves the service without it, as an unreadable
    // package would.
    void setPackageInfoReader(std::function<PackageInfo()> reader);

    // Reads the package information and starts the periodic checks. Never fails.
    QCoro::Task<> initialize();
    // Never fails; a silent check ignores the version the person dismissed.
    QCoro::Task<UpdateCheckResult> checkForUpdates(bool silent = false);
    QCoro::Task<UpdateCheckResult> forceCheckForUpdates();

    // A dotted version as numbers: "v" removed, each part cut at its first
    // "-", a part that is not a plain decimal number counts as 0.
    [[nodiscard]] static QList<qint64> parseVersion(const QString &version);
    // -1, 0 or 1; a missing position counts as 0.
    [[nodiscard]] static int compareVersions(const QList<qint64> &a, const QList<qint64> &b);

    [[nodiscard]] bool isChecking() const { return _checking; }
    [[nodiscard]] std::optional<PackageInfo> packageInfo() const { return _package; }
    [[nodiscard]] std::optional<QString> latestVersion() const { return _latestVersion; }
    [[nodiscard]] std::optional<QString> minimumVersion() const { return _minimumVersion; }
    [[nodiscard]] std::optional<QString> updateMessage() const { return _updateMessage; }
    [[nodiscard]] std::optional<QString> releaseNotes() const { return _releaseNotes; }
    [[nodiscard]] bool isForceUpdate() const { return _forceUpdate; }

private:
    UpdateCheckerService() = default;

    void _startPeriodicChecks();
    QCoro::Task<> _checkIfNeeded();
    QCoro::Task<UpdateCheckResult> _check(bool silent);

    std::function<PackageInfo()> _packageReader = &PackageInfo::fromBuild;
    std::optional<PackageInfo> _package;
    bool _checking = false;
    QPointer<ClockTimer> _periodicTimer;

    std::optional<QString> _latestVersion;
    std::optional<QString> _minimumVersion;
    std::optional<QString> _updateMessage;
    std::optional<QString> _releaseNotes;
    bool _forceUpdate = false;
};

} // namespace tovana
