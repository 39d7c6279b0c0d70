/*
 * Builds full backend URLs from the EnvConfig origin, adding a slash where the path has no leading
 * one.
 */
#include "api_config.h"

#include "env_config.h"

using namespace Qt::StringLiterals;

namespace tovana {

QString ApiConfig::dynamicBaseUrl()
{
    return EnvConfig::backendOrigin();
}

QUrl ApiConfig::urlFor(const QString &path)
{
    const auto origin = dynamicBaseUrl();
    return QUrl(path.startsWith(u'/') ? origin + path : origin + u'/' + path);
}

} // namespace tovana
