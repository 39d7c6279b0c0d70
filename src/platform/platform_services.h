#pragma once

#include <memory>

namespace tovana {

class AnalyticsSink;
class Clock;
class IdentityClient;
class KeyValueStore;
class SecureStore;

// The services the OS and vendor layers give, as a composition root hands
// them in. A part left empty is the process's own (system clock, settings
// file, keyring, unconfigured identity client, logging analytics sink), made
// once on first use.
struct PlatformParts
{
    std::shared_ptr<Clock> clock;
    std::shared_ptr<KeyValueStore> settingsStore;
    std::shared_ptr<SecureStore> secureStore;
    std::shared_ptr<IdentityClient> identityClient;
    std::shared_ptr<AnalyticsSink> analyticsSink;
};

// The platform half of the composition root. The app's root (AppServices in
// foundation) derives from it; the platform's own accessors (Clock::instance()
// and the like) read the current root here, because this library cannot see
// the one above it.
class PlatformServices
{
public:
    explicit PlatformServices(PlatformParts parts = {});
    virtual ~PlatformServices();
    PlatformServices(const PlatformServices &) = delete;
    PlatformServices &operator=(const PlatformServices &) = delete;

    [[nodiscard]] Clock &clock() const;
    [[nodiscard]] KeyValueStore &settingsStore() const;
    [[nodiscard]] SecureStore &secureStore() const;
    [[nodiscard]] IdentityClient &identityClient() const;
    [[nodiscard]] std::shared_ptr<AnalyticsSink> analyticsSink() const;

    // Start-up swaps the placeholder for the configured client; test
    // fixtures swap in their fakes. nullptr gives the process's own part back.
    void setClock(std::shared_ptr<Clock> clock);
    void setSettingsStore(std::shared_ptr<KeyValueStore> store);
    void setSecureStore(std::shared_ptr<SecureStore> store);
    void setIdentityClient(std::shared_ptr<IdentityClient> client);
    void setAnalyticsSink(std::shared_ptr<AnalyticsSink> sink);

    // The root made current last; before any, one made of the process's own parts.
    static PlatformServices &current();

protected:
    // nullptr falls back to the process's own parts.
    static void setCurrent(PlatformServices *root);

private:
    mutable PlatformParts _parts;
};

} // namespace tovana
