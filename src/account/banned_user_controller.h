#pragma once

#include "foundation/app_services.h"
#include "foundation/ban_status_service.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace tovana {

// What the suspended-account screen shows for one ban record: the title and
// message, the time left of a temporary ban (worked out when the record is
// set), and which of the appeal and check-again buttons it offers.
class BannedUserController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tovana::AppServices *services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    // The record in its JSON form (BanStatus::toJson).
    Q_PROPERTY(QVariantMap banStatus READ banStatus WRITE setBanStatus NOTIFY banStatusChanged)
    Q_PROPERTY(QString title READ title NOTIFY banStatusChanged)
    Q_PROPERTY(QString message READ message NOTIFY banStatusChanged)
    // "Time remaining: 5 hours", or empty when no time-left box shows.
    Q_PROPERTY(QString timeRemainingText READ timeRemainingText NOTIFY banStatusChanged)
    Q_PROPERTY(bool showsAppeal READ showsAppeal NOTIFY banStatusChanged)
    Q_PROPERTY(bool showsCheckAgain READ showsCheckAgain NOTIFY banStatusChanged)
    Q_PROPERTY(QString supportEmail READ supportEmail CONSTANT)
public:
    explicit BannedUserController(QObject *parent = nullptr);

    [[nodiscard]] AppServices *services() const { return _services; }
    void setServices(AppServices *services);
    [[nodiscard]] QVariantMap banStatus() const { return _json; }
    void setBanStatus(const QVariantMap &json);
    // For C++ callers holding the record.
    void setStatus(const BanStatus &status);

    [[nodiscard]] QString title() const;
    [[nodiscard]] QString message() const;
    [[nodiscard]] QString timeRemainingText() const { return _timeRemainingText; }
    [[nodiscard]] bool showsAppeal() const { return _status.canAppeal; }
    [[nodiscard]] bool showsCheckAgain() const { return _status.isTemporary(); }
    [[nodiscard]] static QString supportEmail();

Q_SIGNALS:
    void servicesChanged();
    void banStatusChanged();

private:
    void _refresh();

    QPointer<AppServices> _services;
    QVariantMap _json;
    BanStatus _status;
    QString _timeRemainingText;
};

} // namespace tovana
