#pragma once

#include <QString>

namespace tovana {

// What the installed package says about itself: its dotted version, build
// number and package name, all fixed when the client is built.
struct PackageInfo
{
    QString version;
    QString buildNumber;
    QString packageName;

    [[nodiscard]] static PackageInfo fromBuild();
};

} // namespace tovana
