#pragma once

#include "foundation/app_services.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

namespace tovana {

// The personal data screen: the person's first and last name (read from the
// backend, else from the stored display name), the name update, and the
// account's deletion in the identity service followed by the wipe of every
// local copy about the person and the way back to sign-in.
class PersonalDataController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tovana::AppServices *services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(QString firstName READ firstName NOTIFY nameLoaded)
    Q_PROPERTY(QString lastName READ lastName NOTIFY nameLoaded)
    Q_PROPERTY(bool isUpdating READ isUpdating NOTIFY isUpdatingChanged)
    Q_PROPERTY(bool isDeleting READ isDeleting NOTIFY isDeletingChanged)
public:
    explicit PersonalDataController(QObject *parent = nullptr);

    [[nodiscard]] AppServices *services() const { return _services; }
    void setServices(AppServices *services);
    [[nodiscard]] QString firstName() const { return _firstName; }
    [[nodiscard]] QString lastName() const { return _lastName; }
    [[nodiscard]] bool isUpdating() const { return _isUpdating; }
    [[nodiscard]] bool isDeleting() const { return _isDeleting; }

    Q_INVOKABLE void start();
    Q_INVOKABLE void updateName(const QString &firstName, const QString &lastName);
    Q_INVOKABLE void deleteAccount();

    // Awaitable forms for tests.
    QCoro::Task<> loadUserName();
    QCoro::Task<> updateUserName(QString firstName, QString lastName);
    QCoro::Task<> deleteUserAccount();

Q_SIGNALS:
    void servicesChanged();
    void nameLoaded();
    void isUpdatingChanged();
    void isDeletingChanged();

private:
    void _loadNameFromPreferences();
    void _setUpdating(bool updating);
    void _setDeleting(bool deleting);

    QPointer<AppServices> _services;
    QString _firstName;
    QString _lastName;
    bool _isUpdating = false;
    bool _isDeleting = false;
};

} // namespace tovana
