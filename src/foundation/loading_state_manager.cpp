#include "loading_state_manager.h"

namespace tovana {

LoadingStateManager &LoadingStateManager::instance()
{
    static LoadingStateManager manager;
    return manager;
}

} // namespace tovana
