#pragma once

#include <QHash>
#include <QString>

#include <QCoroTask>

namespace tovana {

// Named boolean switches with built-in defaults; overrides stored under
// "ff_" + name win over the defaults from the next read on.
class FeatureFlags
{
public:
    static QCoro::Task<> init();

    [[nodiscard]] static bool isDmMockDataEnabled();
    [[nodiscard]] static bool isHeartsEnabled();
    [[nodiscard]] static bool isVerificationEnabled();

    static QCoro::Task<> setOverride(QString name, bool value);
    static QCoro::Task<> removeOverride(QString name);

    [[nodiscard]] static QHash<QString, bool> overrides();
    // Back to the state before init (tests).
    static void resetForTesting();

private:
    [[nodiscard]] static bool _getFlag(const QString &name, bool defaultValue);
    static void _loadOverrides();
};

} // namespace tovana
