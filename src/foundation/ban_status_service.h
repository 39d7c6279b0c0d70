#pragma once

#include <QString>

#include <QCoroTask>

#include <memory>

namespace tovana {

// The ban status of the account.
struct BanStatus
{
    bool isBanned = false;
    QString banType; // "permanent_ban", "temporary_ban" or "device_ban"

    [[nodiscard]] bool isPermanent() const { return banType == QStringLiteral("permanent_ban"); }
};

// Asks whether the account is suspended. Until the account area's check
// lands this answers "not banned" and never fails; tests install their own.
class BanStatusService
{
public:
    virtual ~BanStatusService() = default;

    virtual QCoro::Task<BanStatus> checkBanStatus(bool forceRefresh);
    // Forgets the cached status and its settings.
    virtual void clearCache();

    static BanStatusService &instance();
    // nullptr restores the default service.
    static void setInstance(std::shared_ptr<BanStatusService> service);
};

} // namespace tovana
