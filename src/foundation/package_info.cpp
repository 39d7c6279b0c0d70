/*
 * Gathers the build's version, build number and package name into one value.
 */
#include "package_info.h"

#include "env_config.h"

namespace tovana {

PackageInfo PackageInfo::fromBuild()
{
    return PackageInfo{EnvConfig::appVersion(), EnvConfig::buildNumber(), QStringLiteral(TOVANA_PACKAGE_NAME)};
}

} // namespace tovana
