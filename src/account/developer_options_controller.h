#pragma once

#include "foundation/app_services.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

namespace tovana {

// The developer switches: the chat endpoint version (the one in use), mock
// matching, the stored wish to always show the match questionnaire and the
// direct messages' sample data. Each change is stored, takes effect at once
// and is reported.
class DeveloperOptionsController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tovana::AppServices *services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(QString endpointVersion READ endpointVersion NOTIFY endpointVersionChanged)
    Q_PROPERTY(bool mockMatching READ mockMatching NOTIFY mockMatchingChanged)
    Q_PROPERTY(bool alwaysShowIntake READ alwaysShowIntake NOTIFY alwaysShowIntakeChanged)
    Q_PROPERTY(bool dmMockData READ dmMockData NOTIFY dmMockDataChanged)
public:
    explicit DeveloperOptionsController(QObject *parent = nullptr);

    [[nodiscard]] AppServices *services() const { return _services; }
    void setServices(AppServices *services);
    [[nodiscard]] QString endpointVersion() const { return _endpointVersion; }
    [[nodiscard]] bool mockMatching() const { return _mockMatching; }
    [[nodiscard]] bool alwaysShowIntake() const { return _alwaysShowIntake; }
    [[nodiscard]] bool dmMockData() const { return _dmMockData; }

    Q_INVOKABLE void load();
    Q_INVOKABLE void setApiEndpointVersion(const QString &version);
    Q_INVOKABLE void toggleMockMatchingMode(bool value);
    Q_INVOKABLE void toggleAlwaysShowIntake(bool value);
    Q_INVOKABLE void toggleDmMockData(bool value);

    // Awaitable forms for tests.
    QCoro::Task<> changeEndpointVersion(QString version);
    QCoro::Task<> changeDmMockData(bool value);

Q_SIGNALS:
    void servicesChanged();
    void endpointVersionChanged();
    void mockMatchingChanged();
    void alwaysShowIntakeChanged();
    void dmMockDataChanged();

private:
    void _toggleStored(const QString &key, const QString &option, bool value, bool &field,
                       void (DeveloperOptionsController::*changed)());

    QPointer<AppServices> _services;
    QString _endpointVersion = QStringLiteral("v3");
    bool _mockMatching = false;
    bool _alwaysShowIntake = false;
    bool _dmMockData = false;
};

} // namespace tovana
