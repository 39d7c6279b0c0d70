/*
 * Points app-wide state at test doubles while a fixture lives: constructors install in-memory
 * stores or a loopback server's origin, and destructors replace them again.
 */
#include "test_backend.h"

#include "foundation/app_services.h"
#include "foundation/env_config.h"
#include "platform/key_value_store.h"
#include "platform/secure_store.h"

#include <QTest>

namespace tovana::test {

namespace {
void putFreshStores()
{
    auto &root = AppServices::current();
    root.setSettingsStore(std::make_shared<KeyValueStore>());
    root.setSecureStore(std::make_shared<MemorySecureStore>());
}
} // namespace

FreshStores::FreshStores()
{
    putFreshStores();
}

// Installs another new pair instead of the earlier stores, so nothing a test wrote reaches the
// next one.
FreshStores::~FreshStores()
{
    putFreshStores();
}

TestBackend::TestBackend()
    : _backend(std::make_unique<standin::StandinBackend>())
{
    if (!_backend->listen(0))
        qFatal("stand-in backend could not listen on loopback");
    EnvConfig::setBackendOriginForTesting(_backend->origin());
    EnvConfig::setIdentityOriginForTesting(_backend->origin());
}

TestBackend::~TestBackend()
{
    // The body runs before _backend is destroyed, so the origins are reset while the server still
    // exists.
    EnvConfig::setBackendOriginForTesting({});
    EnvConfig::setIdentityOriginForTesting({});
}

} // namespace tovana::test
