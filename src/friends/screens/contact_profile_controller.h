#pragma once

#include "foundation/app_services.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace tovana {

// One contact's profile from the contact map its opener built: Message (the
// conversation replaces the profile), Video Call (the call service rings), the favourite star written into the
// map, block and remove. Actions aimed at the person need its "user_id". A
// removal counts only when the backend confirms it; a refused block or
// removal says so and leaves everything as it was.
class ContactProfileController : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(tovana::AppServices *services READ services WRITE setServices NOTIFY busyChanged REQUIRED)
    // The map as it now stands: "isFavorite" follows the star.
    Q_PROPERTY(QVariantMap contact READ contact WRITE setContact NOTIFY contactChanged)
    Q_PROPERTY(QString name READ name NOTIFY contactChanged)
    Q_PROPERTY(QString avatar READ avatar NOTIFY contactChanged)
    Q_PROPERTY(QString bio READ bio NOTIFY contactChanged)
    Q_PROPERTY(bool isFavorite READ isFavorite NOTIFY contactChanged)
    Q_PROPERTY(bool hasUser READ hasUser NOTIFY contactChanged)
    // A video call through the root's call service, when it has one.
    Q_PROPERTY(bool callsAvailable READ callsAvailable NOTIFY busyChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString removeConfirmText READ removeConfirmText NOTIFY contactChanged)
    Q_PROPERTY(QString blockConfirmText READ blockConfirmText NOTIFY contactChanged)

public:
    explicit ContactProfileController(QObject *parent = nullptr);

    [[nodiscard]] AppServices *services() const { return _services; }
    void setServices(AppServices *services);
    [[nodiscard]] QVariantMap contact() const { return _contact; }
    void setContact(const QVariantMap &contact);
    [[nodiscard]] QString name() const;
    [[nodiscard]] QString avatar() const;
    [[nodiscard]] QString bio() const;
    [[nodiscard]] bool isFavorite() const;
    [[nodiscard]] bool hasUser() const;
    [[nodiscard]] bool callsAvailable() const;
    [[nodiscard]] bool busy() const { return _busy; }
    [[nodiscard]] QString removeConfirmText() const;
    [[nodiscard]] QString blockConfirmText() const;

    void classBegin() override {}
    void componentComplete() override;

    Q_INVOKABLE void toggleFavorite();
    Q_INVOKABLE void message();
    // Rings the contact by video; without a "user_id": "Cannot call this user".
    Q_INVOKABLE void videoCall();
    // Remove and block run after the view's confirmation.
    Q_INVOKABLE void remove();
    Q_INVOKABLE void block();
    Q_INVOKABLE void back();

signals:
    void contactChanged();
    void busyChanged();
    // What the profile reports back to whoever holds the contact.
    void favoriteChanged(const QString &userId, bool favorite);
    void contactRemoved(const QString &userId);
    void contactBlocked(const QString &userId);

private:
    QCoro::Task<> _message();
    QCoro::Task<> _remove(QString userId);
    QCoro::Task<> _block(QString userId);
    void _setBusy(bool busy);
    [[nodiscard]] QString _userId() const;

    QPointer<AppServices> _services;
    QVariantMap _contact;
    bool _opened = false;
    bool _busy = false;
};

} // namespace tovana
