#pragma once

#include "foundation/app_services.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tovana {

// The settings list: its sections and rows (the "Developer" section only in
// a developer build), and a row's tap, which reports "settings_navigation"
// and opens the row's screen over this one.
class SettingsController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tovana::AppServices *services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    // [{heading, icon, accent, rows: [{key, title, subtitle, icon}]}]; the
    // interface texts follow the current language.
    Q_PROPERTY(QVariantList sections READ sections NOTIFY sectionsChanged)
    Q_PROPERTY(bool developerMode READ developerMode CONSTANT)
public:
    explicit SettingsController(QObject *parent = nullptr);

    [[nodiscard]] AppServices *services() const { return _services; }
    void setServices(AppServices *services);
    [[nodiscard]] QVariantList sections() const;
    [[nodiscard]] static bool developerMode();

    // The screen a row's key opens ("" for an unknown key).
    [[nodiscard]] static QString destinationOf(const QString &itemKey);
    Q_INVOKABLE void open(const QString &itemKey);

    // Tests look at the list of either kind of build; nothing restores the build's own.
    static void setDeveloperBuildForTesting(std::optional<bool> developer);

Q_SIGNALS:
    void servicesChanged();
    void sectionsChanged();

private:
    QPointer<AppServices> _services;
    QMetaObject::Connection _languageConnection;
};

} // namespace tovana
