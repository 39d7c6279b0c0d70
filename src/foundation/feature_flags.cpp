/*
 * Keeps boolean overrides in one process-wide map, ahead of the defaults the getters pass in.
 * init() links the map to the key-value store and loads what is saved there; until then overrides
 * live in memory only. Setting or removing one changes the map and, once linked, the store as
 * well.
 */
#include "feature_flags.h"

#include "platform/key_value_store.h"

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
const auto kPrefix = u"ff_"_s;

struct State
{
    QHash<QString, bool> overrides;
    bool hasStore = false;
};

State &state()
{
    static State s;
    return s;
}
} // namespace

QCoro::Task<> FeatureFlags::init()
{
    // Must come before the load, which returns at once while this is false.
    state().hasStore = true;
    _loadOverrides();
    co_return;
}

void FeatureFlags::_loadOverrides()
{
    if (!state().hasStore)
        return;
    // A stored value replaces an override of the same name set before init().
    auto &store = KeyValueStore::instance();
    for (const auto &key : store.keys()) {
        if (!key.startsWith(kPrefix))
            continue;
        // Only the first prefix goes: "ff_ff_x" names the switch "ff_x".
        state().overrides.insert(key.mid(kPrefix.size()), store.getBool(key).value_or(false));
    }
}

bool FeatureFlags::_getFlag(const QString &name, bool defaultValue)
{
    return state().overrides.value(name, defaultValue);
}

bool FeatureFlags::isDmMockDataEnabled()
{
    return _getFlag(u"dm_mock_data"_s, false);
}

bool FeatureFlags::isHeartsEnabled()
{
    return _getFlag(u"hearts"_s, false);
}

bool FeatureFlags::isVerificationEnabled()
{
    return _getFlag(u"verification"_s, false);
}

QCoro::Task<> FeatureFlags::setOverride(QString name, bool value)
{
    state().overrides.insert(name, value);
    if (state().hasStore)
        KeyValueStore::instance().setBool(kPrefix + name, value);
    co_return;
}

QCoro::Task<> FeatureFlags::removeOverride(QString name)
{
    state().overrides.remove(name);
    if (state().hasStore)
        KeyValueStore::instance().remove(kPrefix + name);
    co_return;
}

QHash<QString, bool> FeatureFlags::overrides()
{
    return state().overrides;
}

void FeatureFlags::resetForTesting()
{
    // Stored overrides stay in the store, so a later init() brings them back.
    state() = {};
}

} // namespace tovana
