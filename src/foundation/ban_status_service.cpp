#include "ban_status_service.h"

#include "foundation/preferences.h"

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
std::shared_ptr<BanStatusService> &installed()
{
    static std::shared_ptr<BanStatusService> service;
    return service;
}
} // namespace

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
    auto &s = installed();
    if (!s)
        s = std::make_shared<BanStatusService>();
    return *s;
}

void BanStatusService::setInstance(std::shared_ptr<BanStatusService> service)
{
    installed() = std::move(service);
}

} // namespace tovana
