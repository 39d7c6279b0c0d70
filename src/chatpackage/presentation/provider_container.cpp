/*
 * Keeps the application's one provider container and finds overrides by provider address. The
 * container comes into being on the first root() call, without overrides unless installRoot() ran
 * before.
 */
#include "provider_container.h"

namespace tovana::chatpackage {

namespace {
std::unique_ptr<ProviderContainer> &rootSlot()
{
    static std::unique_ptr<ProviderContainer> slot;
    return slot;
}
} // namespace

ProviderContainer::ProviderContainer(QList<ProviderOverride> overrides)
    : _overrides(std::move(overrides))
{
}

ProviderContainer::~ProviderContainer() = default;

const ProviderOverride *ProviderContainer::overrideFor(const void *provider) const
{
    // The first match wins if a provider is overridden twice.
    for (const auto &replacement : _overrides) {
        if (replacement.provider == provider)
            return &replacement;
    }
    return nullptr;
}

ProviderContainer &ProviderContainer::root()
{
    auto &slot = rootSlot();
    if (!slot)
        slot = std::make_unique<ProviderContainer>();
    return *slot;
}

void ProviderContainer::installRoot(QList<ProviderOverride> overrides)
{
    // The previous container and its built values are destroyed here, so a reference from root()
    // must not be kept across this call.
    rootSlot() = std::make_unique<ProviderContainer>(std::move(overrides));
}

void ProviderContainer::resetRoot()
{
    rootSlot().reset();
}

} // namespace tovana::chatpackage
