/*
 * Takes the holder from the current service parts; make_unique cannot reach the private
 * constructor, hence new.
 */
#include "loading_state_manager.h"

#include "platform/service_parts.h"

namespace tovana {

LoadingStateManager &LoadingStateManager::instance()
{
    return ServiceParts::current().get<LoadingStateManager>(
        [] { return std::unique_ptr<LoadingStateManager>(new LoadingStateManager()); });
}

} // namespace tovana
