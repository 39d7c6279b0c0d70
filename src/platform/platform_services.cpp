/*
 * Hands out the basic services, each created on first use, from whichever root is current. A
 * getter returns the root's own part if it has one; otherwise it adopts the process-wide part,
 * which is made at that moment if no root has needed it yet. With no root installed, current()
 * answers with a fallback root that lives as long as the process.
 */
#include "platform_services.h"

#include "analytics_sink.h"
#include "clock.h"
#include "identity_client.h"
#include "key_value_store.h"
#include "secure_store.h"
#include "service_parts.h"

namespace tovana {

namespace {
// Returned by reference, so callers can both read and replace the pointer; null means that no root
// is installed.
PlatformServices *&currentRoot()
{
    static PlatformServices *root = nullptr;
    return root;
}

// One of each per process, so a root that leaves a part empty and the
// fallback root share the same settings file and keyring cache.
PlatformParts &processParts()
{
    static PlatformParts parts;
    return parts;
}

// Fills own from shared, and shared from make. If two roots both lack a clock, the first call
// makes one and stores it in both slots, and the second root then takes the same object without
// calling make. A part given to a root stays with that root and never enters shared.
template<typename T, typename Make>
T &filled(std::shared_ptr<T> &own, std::shared_ptr<T> &shared, Make make)
{
    if (!own) {
        if (!shared)
            shared = make();
        own = shared;
    }
    return *own;
}
} // namespace

PlatformServices::PlatformServices(PlatformParts parts)
    : _parts(std::move(parts))
{
}

PlatformServices::~PlatformServices()
{
    // Only the installed root clears the pointer; destroying another one leaves the current root
    // in place.
    if (currentRoot() == this)
        currentRoot() = nullptr;
    ServiceParts(*this).release();
}

Clock &PlatformServices::clock() const
{
    return filled(_parts.clock, processParts().clock,
                  []() -> std::shared_ptr<Clock> { return std::make_shared<SystemClock>(); });
}

KeyValueStore &PlatformServices::settingsStore() const
{
    return filled(_parts.settingsStore, processParts().settingsStore,
                  [] { return std::make_shared<KeyValueStore>(KeyValueStore::defaultFilePath()); });
}

SecureStore &PlatformServices::secureStore() const
{
    return filled(_parts.secureStore, processParts().secureStore, [] { return SecureStore::createDefault(); });
}

IdentityClient &PlatformServices::identityClient() const
{
    return filled(_parts.identityClient, processParts().identityClient,
                  []() -> std::shared_ptr<IdentityClient> { return std::make_shared<UnconfiguredIdentityClient>(); });
}

std::shared_ptr<AnalyticsSink> PlatformServices::analyticsSink() const
{
    filled(_parts.analyticsSink, processParts().analyticsSink,
           []() -> std::shared_ptr<AnalyticsSink> { return std::make_shared<LoggingAnalyticsSink>(); });
    // The call above has filled the slot, so this is not null. The caller gets shared ownership
    // here, where the other getters return a plain reference.
    return _parts.analyticsSink;
}

void PlatformServices::setClock(std::shared_ptr<Clock> clock)
{
    // Setting nullptr empties the slot, and the next clock() falls back to the process's part. The
    // other setters work the same way.
    _parts.clock = std::move(clock);
}

void PlatformServices::setSettingsStore(std::shared_ptr<KeyValueStore> store)
{
    _parts.settingsStore = std::move(store);
}

void PlatformServices::setSecureStore(std::shared_ptr<SecureStore> store)
{
    _parts.secureStore = std::move(store);
}

void PlatformServices::setIdentityClient(std::shared_ptr<IdentityClient> client)
{
    _parts.identityClient = std::move(client);
}

void PlatformServices::setAnalyticsSink(std::shared_ptr<AnalyticsSink> sink)
{
    _parts.analyticsSink = std::move(sink);
}

PlatformServices &PlatformServices::current()
{
    if (auto *root = currentRoot())
        return *root;
    // Its parts are the process's own, shared with foundation's fallback.
    static PlatformServices fallback;
    // The comma expression ties the call to the initialisation of a static, so it runs once,
    // before the fallback is first returned.
    [[maybe_unused]] static const bool shared = (ServiceParts(fallback).useProcessStore(), true);
    return fallback;
}

// The root is not owned: the caller keeps it alive while it is installed, and nullptr brings back
// the fallback.
void PlatformServices::setCurrent(PlatformServices *root)
{
    currentRoot() = root;
}

} // namespace tovana
