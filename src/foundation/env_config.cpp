#include "env_config.h"

#include "build_config.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
QString &originOverride()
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
    return o.isEmpty() ? QStringLiteral(TOVANA_BACKEND_ORIGIN) : o;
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
    return QStringLiteral(TOVANA_IDENTITY_WEB_DOMAIN);
}

void EnvConfig::debugPrintConfig()
{
    // Filled in with the full print-out by the configuration work.
}

} // namespace tovana
