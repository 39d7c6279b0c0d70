/*
 * Answers which build this is and where its backend and identity service live, without an object
 * to create. The service addresses are worked out anew on each call in one order: test override,
 * environment variable, built-in value. isImageOrigin() builds on backendOrigin(), so pictures
 * follow the backend wherever it is pointed. The overrides are plain static strings with no lock,
 * so they must not be set while another thread reads them.
 */
#include "env_config.h"

#include "build_config.h"

#include <QLoggingCategory>
#include <QUrl>

Q_LOGGING_CATEGORY(lcEnvConfig, "tovana.foundation.config")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
// Returns a reference to the one static string, so the setter assigns through it; being local, it
// is built on first use.
QString &originOverride()
{
    static QString origin;
    return origin;
}

QString &identityOriginOverride()
{
    static QString origin;
    return origin;
}
} // namespace

QString EnvConfig::environment()
{
    return u"alpha"_s;
}

QString EnvConfig::backendOrigin()
{
    const auto &o = originOverride();
    if (!o.isEmpty())
        return o;
    // A run against a stand-in on another port (several instances on one machine).
    const auto fromEnvironment = qEnvironmentVariable("TOVANA_BACKEND_ORIGIN");
    // A variable set to nothing counts as unset and leaves the built-in origin in force.
    return fromEnvironment.isEmpty() ? QStringLiteral(TOVANA_BACKEND_ORIGIN) : fromEnvironment;
}

void EnvConfig::setBackendOriginForTesting(const QString &origin)
{
    originOverride() = origin;
}

QString EnvConfig::cognitoRegion()
{
    return u"us-west-2"_s;
}

QString EnvConfig::appVersion()
{
    return QStringLiteral(TOVANA_APP_VERSION);
}

QString EnvConfig::buildNumber()
{
    return QStringLiteral(TOVANA_BUILD_NUMBER);
}

bool EnvConfig::isDeveloperBuild()
{
    return TOVANA_DEVELOPER_BUILD;
}

QString EnvConfig::mockLoginToken()
{
    return isDeveloperBuild() ? QStringLiteral(TOVANA_MOCK_LOGIN_TOKEN) : QString();
}

QString EnvConfig::identityWebDomain()
{
    if (const auto &o = identityOriginOverride(); !o.isEmpty())
        return o;
    const auto fromEnvironment = qEnvironmentVariable("TOVANA_IDENTITY_WEB_DOMAIN");
    return fromEnvironment.isEmpty() ? QStringLiteral(TOVANA_IDENTITY_WEB_DOMAIN) : fromEnvironment;
}

QString EnvConfig::identityEndpoint()
{
    // One override serves both identity addresses, and the API is told apart by its path. The
    // origin must come without a trailing slash, or the result would hold two.
    if (const auto &o = identityOriginOverride(); !o.isEmpty())
        return o + u"/identity/"_s;
    const auto fromEnvironment = qEnvironmentVariable("TOVANA_IDENTITY_ENDPOINT");
    // Without a variable the region becomes part of the host name, here cognito-idp.us-west-2, so
    // the address moves with cognitoRegion().
    return fromEnvironment.isEmpty() ? u"https://cognito-idp."_s + cognitoRegion() + u".amazonaws.com/"_s
                                     : fromEnvironment;
}

void EnvConfig::setIdentityOriginForTesting(const QString &origin)
{
    identityOriginOverride() = origin;
}

bool EnvConfig::isImageOrigin(const QUrl &url)
{
    // Scheme, host and port together: another port of the same host is
    // another server, which may be anyone's.
    const auto scheme = url.scheme().toLower();
    const auto host = url.host().toLower();
    // Fills in the scheme's usual port when the address names none, so an https address without a
    // port equals the same one with 443. Schemes other than https count as 80.
    const auto port = [](const QUrl &address) {
        return address.port(address.scheme().compare(u"https"_s, Qt::CaseInsensitive) == 0 ? 443 : 80);
    };
    const QUrl backend(backendOrigin());
    if (scheme == backend.scheme().toLower() && host == backend.host().toLower() && port(url) == port(backend))
        return true;
    // Beyond the backend itself, plain http and unusual ports are refused before the host is
    // looked at.
    if (scheme != u"https"_s || port(url) != 443)
        return false;
    // Commas split the list and spaces around a name are dropped. The whole host must match:
    // "img.example" does not admit "a.img.example".
    for (const auto &named : QStringLiteral(TOVANA_IMAGE_HOSTS).split(u',', Qt::SkipEmptyParts)) {
        if (named.trimmed().toLower() == host)
            return true;
    }
    return false;
}

QString EnvConfig::elevenLabsApiKey()
{
    return {};
}

QString EnvConfig::mixpanelToken()
{
    return {};
}

void EnvConfig::debugPrintConfig()
{
    const auto setOrNot = [](const QString &key) { return key.isEmpty() ? u"NOT SET"_s : u"SET"_s; };
    const QStringList lines{
        u"=== EnvConfig ==="_s,
        u"Environment: "_s + environment(),
        u"API Base URL: "_s + backendOrigin(),
        u"Cognito Region: "_s + cognitoRegion(),
        u"ElevenLabs Key: "_s + setOrNot(elevenLabsApiKey()),
        u"Mixpanel Token: "_s + setOrNot(mixpanelToken()),
        u"Feature Flags:"_s,
        u"  - Hearts: false"_s,
        u"  - DM: false"_s,
        u"  - Voice Mode: true"_s,
        u"  - Mood Check-in: true"_s,
        u"  - Verification: false"_s,
        u"================="_s,
    };
    // One message per line, all in the lcEnvConfig category, so a single logging rule shows or
    // hides the whole block.
    for (const auto &line : lines)
        qCDebug(lcEnvConfig).noquote() << line;
}

} // namespace tovana
