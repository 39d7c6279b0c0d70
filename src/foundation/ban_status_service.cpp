#include "ban_status_service.h"

#include "platform/installed_instance.h"

#include "foundation/preferences.h"

using namespace Qt::StringLiterals;

namespace tovana {

QCoro::Task<BanStatus> BanStatusService::checkBanStatus(bool)
{
    co_return BanStatus{};
}

void BanStatusService::clearCache()
{
    Preferences::instance().remove(u"ban_status_cached"_s);
    Preferences::instance().remove(u"ban_status_last_check"_s);
}

BanStatusService &BanStatusService::instance()
{
    return *installedInstance<BanStatusService>([] { return std::make_shared<BanStatusService>(); });
}

void BanStatusService::setInstance(std::shared_ptr<BanStatusService> service)
{
    installInstance(std::move(service));
}

} // namespace tovana
