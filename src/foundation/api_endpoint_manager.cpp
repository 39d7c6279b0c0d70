/*
 * Keeps the chosen endpoint version in memory and writes changes to the KeyValueStore once init()
 * has run.
 */
#include "api_endpoint_manager.h"

#include "platform/key_value_store.h"
#include "platform/service_parts.h"

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
const auto kVersionKey = u"api_endpoint_version"_s;
const auto kDefaultVersion = u"v3"_s;
} // namespace

ApiEndpointManager &ApiEndpointManager::instance()
{
    return ServiceParts::current().get<ApiEndpointManager>(
        [] { return std::unique_ptr<ApiEndpointManager>(new ApiEndpointManager()); });
}

QCoro::Task<> ApiEndpointManager::init()
{
    _hasStore = true;
    _currentVersion = KeyValueStore::instance().getString(kVersionKey).value_or(kDefaultVersion);
    co_return;
}

QCoro::Task<> ApiEndpointManager::setVersion(QString version)
{
    _currentVersion = version;
    // A version set before init() stays in memory alone, and init() then replaces it with the
    // stored one or "v3".
    if (_hasStore)
        KeyValueStore::instance().setString(kVersionKey, version);
    co_return;
}

void ApiEndpointManager::resetForTesting()
{
    // The stored key stays, so a later init() reads it back.
    _currentVersion = kDefaultVersion;
    _hasStore = false;
}

} // namespace tovana
