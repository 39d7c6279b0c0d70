#pragma once

#include "foundation/app_services.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tovana {

// The ring screen's controller: who is called, the label and the initials
// shown while the picture is missing or loading, and the end button, which
// ends that call through the root's call service (which closes the screen).
class OutgoingCallController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tovana::AppServices *services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(QString callId READ callId WRITE setCallId NOTIFY callChanged)
    Q_PROPERTY(QString calleeName READ calleeName WRITE setCalleeName NOTIFY callChanged)
    Q_PROPERTY(bool isAudio READ isAudio WRITE setIsAudio NOTIFY callChanged)
    Q_PROPERTY(QString initials READ initials NOTIFY callChanged)
    Q_PROPERTY(QString callLabel READ callLabel NOTIFY callChanged)
    Q_PROPERTY(bool ended READ ended NOTIFY endedChanged)

public:
    explicit OutgoingCallController(QObject *parent = nullptr);

    [[nodiscard]] AppServices *services() const { return _services; }
    void setServices(AppServices *services);
    [[nodiscard]] QString callId() const { return _callId; }
    void setCallId(const QString &callId);
    [[nodiscard]] QString calleeName() const { return _calleeName; }
    void setCalleeName(const QString &name);
    [[nodiscard]] bool isAudio() const { return _isAudio; }
    void setIsAudio(bool audio);
    [[nodiscard]] QString initials() const { return initialsOf(_calleeName); }
    [[nodiscard]] QString callLabel() const;
    [[nodiscard]] bool ended() const { return _ended; }

    // Ends the call once; later presses do nothing.
    Q_INVOKABLE void end();

    // The first letters of the first two parts of the name split at single
    // spaces, upper case; an empty part gives none.
    [[nodiscard]] static QString initialsOf(const QString &name);

signals:
    void servicesChanged();
    void callChanged();
    void endedChanged();

private:
    QPointer<AppServices> _services;
    QString _callId;
    QString _calleeName;
    bool _isAudio = false;
    bool _ended = false;
};

} // namespace tovana
