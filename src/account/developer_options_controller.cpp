/*
 * Backs a page of developer switches: load reads the current values into fields, and each change
 * writes its setting, updates the field, emits its signal and reports an analytics event. Two
 * switches are plain stored booleans and share _toggleStored. The endpoint version and the
 * sample-data flag have to wait for their managers, so they run as coroutines that the invokable
 * methods start through detach. Services must be set before load or the stored switches have any
 * effect.
 */
#include "developer_options_controller.h"

#include "foundation/api_endpoint_manager.h"
#include "foundation/feature_flags.h"
#include "foundation/mixpanel_analytics_service.h"
#include "foundation/preferences.h"
#include "platform/detach.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcDeveloperOptions, "tovana.account.developer")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
// The first three are names of stored settings: after a rename, values kept under the old name are
// no longer found. kDevDmMockFlag is different, a flag name handed to FeatureFlags.
const auto kDevEndpointKey = u"api_endpoint_version"_s;
const auto kDevMockMatchingKey = u"connect_mock_matching_mode"_s;
const auto kDevAlwaysIntakeKey = u"dev_always_show_intake"_s;
const auto kDevDmMockFlag = u"dm_mock_data"_s;
} // namespace

DeveloperOptionsController::DeveloperOptionsController(QObject *parent)
    : QObject(parent)
{
}

void DeveloperOptionsController::setServices(AppServices *services)
{
    if (_services == services)
        return;
    _services = services;
    Q_EMIT servicesChanged();
}

void DeveloperOptionsController::load()
{
    if (!_services)
        return;
    auto &preferences = _services->preferences();
    // The version the chat uses now, which is the stored one once the
    // manager has started.
    _endpointVersion = ApiEndpointManager::instance().currentVersion();
    _mockMatching = preferences.getMockMatchingMode();
    _alwaysShowIntake = preferences.getBool(kDevAlwaysIntakeKey).value_or(false);
    _dmMockData = FeatureFlags::isDmMockDataEnabled();
    // Emitted only after all four fields are filled, so a handler that reads another property
    // already sees its new value.
    Q_EMIT endpointVersionChanged();
    Q_EMIT mockMatchingChanged();
    Q_EMIT alwaysShowIntakeChanged();
    Q_EMIT dmMockDataChanged();
}

// The version is taken by value because the coroutine uses it after its wait, when a caller's
// string may be gone.
QCoro::Task<> DeveloperOptionsController::changeEndpointVersion(QString version)
{
    QPointer<DeveloperOptionsController> self(this);
    if (!_services)
        co_return;
    _services->preferences().setString(kDevEndpointKey, version);
    co_await ApiEndpointManager::instance().setVersion(version);
    // The controller or its root can be destroyed during the wait; the fields may be touched only
    // while both remain.
    if (!self || !_services)
        co_return;
    _endpointVersion = version;
    Q_EMIT endpointVersionChanged();
    _services->productAnalytics().track(u"api_endpoint_version_changed"_s, {{u"new_version"_s, version}});
}

void DeveloperOptionsController::setApiEndpointVersion(const QString &version)
{
    detach(changeEndpointVersion(version), lcDeveloperOptions());
}

// Writes the setting, then the field, then emits and reports. The field is a reference to the
// member to update and the last argument is the signal that belongs to it. For example,
// toggleAlwaysShowIntake(true) stores true under dev_always_show_intake, sets _alwaysShowIntake
// and reports the option as always_show_intake: the stored key and the reported name differ.
void DeveloperOptionsController::_toggleStored(const QString &key, const QString &option, bool value, bool &field,
                                               void (DeveloperOptionsController::*changed)())
{
    if (!_services)
        return;
    _services->preferences().setBool(key, value);
    field = value;
    Q_EMIT(this->*changed)();
    _services->productAnalytics().track(u"developer_option_toggled"_s,
                                        {{u"option"_s, option}, {u"new_value"_s, value}});
}

void DeveloperOptionsController::toggleMockMatchingMode(bool value)
{
    _toggleStored(kDevMockMatchingKey, u"mock_matching_mode"_s, value, _mockMatching,
                  &DeveloperOptionsController::mockMatchingChanged);
}

void DeveloperOptionsController::toggleAlwaysShowIntake(bool value)
{
    _toggleStored(kDevAlwaysIntakeKey, u"always_show_intake"_s, value, _alwaysShowIntake,
                  &DeveloperOptionsController::alwaysShowIntakeChanged);
}

QCoro::Task<> DeveloperOptionsController::changeDmMockData(bool value)
{
    QPointer<DeveloperOptionsController> self(this);
    // Off drops the override, so the switch falls back to its default.
    if (value)
        co_await FeatureFlags::setOverride(kDevDmMockFlag, true);
    else
        co_await FeatureFlags::removeOverride(kDevDmMockFlag);
    // The override is already written at this point; a closed page only skips its own field and
    // the report.
    if (!self || !_services)
        co_return;
    _dmMockData = value;
    Q_EMIT dmMockDataChanged();
    _services->productAnalytics().track(u"developer_option_toggled"_s,
                                        {{u"option"_s, u"dm_mock_data"_s}, {u"new_value"_s, value}});
}

void DeveloperOptionsController::toggleDmMockData(bool value)
{
    detach(changeDmMockData(value), lcDeveloperOptions());
}

} // namespace tovana
