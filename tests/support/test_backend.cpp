#include "test_backend.h"

#include "foundation/env_config.h"
#include "platform/key_value_store.h"
#include "platform/secure_store.h"

#include <QTest>

namespace tovana::test {

FreshStores::FreshStores()
{
    KeyValueStore::setInstance(std::make_shared<KeyValueStore>());
    SecureStore::setInstance(std::make_shared<MemorySecureStore>());
}

FreshStores::~FreshStores()
{
    KeyValueStore::setInstance(std::make_shared<KeyValueStore>());
    SecureStore::setInstance(std::make_shared<MemorySecureStore>());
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
    EnvConfig::setBackendOriginForTesting({});
    EnvConfig::setIdentityOriginForTesting({});
}

} // namespace tovana::test
