/*
 * Builds the settings list for QML and routes a tap on one of its rows. A single static table
 * feeds both: sections() picks rows from it by position and turns them into maps, and
 * destinationOf() searches it by key for the screen that open() pushes. Without services the list
 * still builds, but its texts stay untranslated and open() does nothing.
 */
#include "settings_controller.h"

#include "language_bound_services.h"

#include "foundation/env_config.h"
#include "foundation/language_provider.h"
#include "foundation/mixpanel_analytics_service.h"
#include "shell/app_navigator.h"

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

std::optional<bool> &settingsDeveloperOverride()
{
    // Built on first use; the returned reference lets the setter and developerMode() share this
    // one value for the whole process.
    static std::optional<bool> value;
    return value;
}

struct SettingsRow
{
    QString key;
    // Stays on the C++ side: settingsRowMap() leaves it out, so a tap names the key and open()
    // looks the screen up.
    QString destination;
    QString icon;
    // An interface-text key, or the fixed English text.
    QString title;
    QString subtitle;
    bool localised = false;
};

QVariantMap settingsRowMap(const SettingsRow &row, const LanguageProvider *language)
{
    // A localised row shows its raw key, such as "personal_data", while there is no language
    // provider; the other rows pass through unchanged.
    const auto text = [&](const QString &value) { return row.localised && language ? language->text(value) : value; };
    return {
        {u"key"_s, row.key}, {u"title"_s, text(row.title)}, {u"subtitle"_s, text(row.subtitle)}, {u"icon"_s, row.icon}};
}

QVariantMap settingsSection(const QString &heading, const QString &icon, const QString &accent,
                            const QList<SettingsRow> &rows, const LanguageProvider *language)
{
    QVariantList list;
    for (const auto &row : rows)
        list.append(settingsRowMap(row, language));
    return {{u"heading"_s, heading}, {u"icon"_s, icon}, {u"accent"_s, accent}, {u"rows"_s, list}};
}

const QList<SettingsRow> &settingsRows()
{
    // sections() takes these by index, from 0 for the first section to 4 for the developer one, so
    // a row inserted in the middle needs those indexes moved too.
    static const QList<SettingsRow> rows{
        {u"response_pace"_s, u"ResponsePaceSettingsScreen"_s, u"schedule"_s, u"Response Pace"_s,
         u"Choose how detailed replies should be"_s, false},
        {u"personal_data"_s, u"PersonalDataScreen"_s, u"person_outline"_s, u"personal_data"_s,
         u"personal_data_message"_s, true},
        {u"language_preferences"_s, u"ModernLanguagePickerScreen"_s, u"chat_bubble_outline"_s, u"language"_s,
         u"choose_language_message"_s, true},
        {u"notifications"_s, u"NotificationSettingsScreen"_s, u"notifications"_s, u"notifications"_s,
         u"notifications_message"_s, true},
        {u"developer_options"_s, u"DeveloperOptionsScreen"_s, u"edit_square"_s, u"Developer Options"_s,
         u"Advanced settings for development and testing"_s, false},
    };
    return rows;
}

} // namespace

SettingsController::SettingsController(QObject *parent)
    : QObject(parent)
{
}

void SettingsController::setServices(AppServices *services)
{
    if (!account::bindLanguageServices(_services, services, _languageConnection, this,
                                       &SettingsController::sectionsChanged))
        return;
    Q_EMIT servicesChanged();
    Q_EMIT sectionsChanged();
}

bool SettingsController::developerMode()
{
    // An override wins in both directions: false hides the developer section even in a developer
    // build, and an empty one falls back to the build's own kind.
    return settingsDeveloperOverride().value_or(EnvConfig::isDeveloperBuild());
}

void SettingsController::setDeveloperBuildForTesting(std::optional<bool> developer)
{
    settingsDeveloperOverride() = developer;
}

QVariantList SettingsController::sections() const
{
    const LanguageProvider *language = _services ? &_services->languageProvider() : nullptr;
    const auto &rows = settingsRows();
    QVariantList out{
        settingsSection(u"AI & Experience"_s, u"auto_awesome"_s, u"accentBlue"_s, {rows.at(0)}, language),
        settingsSection(u"Account"_s, u"person_outline"_s, u"success"_s, {rows.at(1)}, language),
        settingsSection(u"Preferences"_s, u"settings"_s, u"warning"_s, {rows.at(2), rows.at(3)}, language),
    };
    if (developerMode())
        out.append(settingsSection(u"Developer"_s, u"more_vert"_s, u"googleBlue"_s, {rows.at(4)}, language));
    return out;
}

QString SettingsController::destinationOf(const QString &itemKey)
{
    for (const auto &row : settingsRows()) {
        if (row.key == itemKey)
            return row.destination;
    }
    return {};
}

void SettingsController::open(const QString &itemKey)
{
    auto destination = destinationOf(itemKey);
    // Only a developer build leads to the developer options.
    if (destination.isEmpty() || !_services || (itemKey == u"developer_options"_s && !developerMode()))
        return;
    // Reported before the navigator is looked at, so a tap counts even when there is none to push
    // on.
    _services->productAnalytics().track(
        u"settings_navigation"_s,
        {{u"setting_item"_s, itemKey}, {u"destination_screen"_s, destination}, {u"source"_s, u"settings_screen"_s}});
    if (auto *navigator = _services->navigator())
        navigator->push(destination);
}

} // namespace tovana
