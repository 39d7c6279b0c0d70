#pragma once

#include "foundation/app_services.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tovana {

class DesktopIncomingCallSource;

// The incoming-call panel's view of the root's desktop call source: whether
// a call rings, who calls and how, and the two answers.
class IncomingCallPanelState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tovana::AppServices *services READ services WRITE setServices NOTIFY changed REQUIRED)
    Q_PROPERTY(bool ringing READ ringing NOTIFY changed)
    Q_PROPERTY(QString callerName READ callerName NOTIFY changed)
    Q_PROPERTY(QString callerAvatar READ callerAvatar NOTIFY changed)
    Q_PROPERTY(QString initial READ initial NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)

public:
    explicit IncomingCallPanelState(QObject *parent = nullptr);

    [[nodiscard]] AppServices *services() const { return _services; }
    void setServices(AppServices *services);
    [[nodiscard]] bool ringing() const;
    [[nodiscard]] QString callerName() const;
    [[nodiscard]] QString callerAvatar() const;
    [[nodiscard]] QString initial() const;
    // "Incoming video call" or "Incoming audio call".
    [[nodiscard]] QString title() const;

    Q_INVOKABLE void accept();
    Q_INVOKABLE void decline();

signals:
    void changed();

private:
    QPointer<AppServices> _services;
    QPointer<DesktopIncomingCallSource> _source;
};

} // namespace tovana
