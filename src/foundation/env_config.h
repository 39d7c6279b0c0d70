#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace tovana {

// The build's environment constants.
class EnvConfig
{
public:
    [[nodiscard]] static QString environment();
    // The backend origin, fixed at build time; tests point it at their stand-in.
    [[nodiscard]] static QString backendOrigin();
    static void setBackendOriginForTesting(const QString &origin);

    [[nodiscard]] static QString cognitoRegion();
    [[nodiscard]] static QString appVersion();
    [[nodiscard]] static QString buildNumber();
    [[nodiscard]] static bool isDeveloperBuild();
    // The development mock-login token; empty in release builds, where no
    // stored token is ever treated as the mock one.
    [[nodiscard]] static QString mockLoginToken();
    // The identity service's hosted sign-in domain; the environment variable
    // TOVANA_IDENTITY_WEB_DOMAIN replaces it (a full origin such as
    // "http://127.0.0.1:8765" for the local stand-in).
    [[nodiscard]] static QString identityWebDomain();
    // Where the identity service's user-pool API answers; the environment
    // variable TOVANA_IDENTITY_ENDPOINT replaces the region's own address.
    [[nodiscard]] static QString identityEndpoint();
    // Tests point both at their stand-in; empty restores the defaults.
    static void setIdentityOriginForTesting(const QString &origin);

    // Whether people's pictures may come from this address: the backend's
    // origin (scheme, host and port alike), or https on its own port from a
    // host the build names (TOVANA_IMAGE_HOSTS).
    [[nodiscard]] static bool isImageOrigin(const QUrl &url);

    // Keys the build environment may supply; both absent in this configuration
    // (the speech and analytics services carry their own).
    [[nodiscard]] static QString elevenLabsApiKey();
    [[nodiscard]] static QString mixpanelToken();

    // The configuration print-out at start; keys are named, never shown.
    static void debugPrintConfig();
};

} // namespace tovana
