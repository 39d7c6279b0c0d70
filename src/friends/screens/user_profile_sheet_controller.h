/*
 * Exposes the profile sheet's inputs, results and actions to QML. Inputs are written straight into
 * their members and share inputsChanged, while services and the results share stateChanged, so one
 * emission makes bindings reread the whole group. QQmlParserStatus holds the work back until
 * componentComplete(), when the initial property values are in place.
 */
#pragma once

#include "foundation/app_services.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

namespace tovana {

// The sheet of a person found by handle: whether the two are friends (the
// friend list first, then the request status), and a friend request from
// here. A friend's "Send Message" opens the conversation with them.
class UserProfileSheetController : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(tovana::AppServices *services READ services WRITE setServices NOTIFY stateChanged REQUIRED)
    Q_PROPERTY(QString userId MEMBER _userId NOTIFY inputsChanged)
    Q_PROPERTY(QString handle MEMBER _handle NOTIFY inputsChanged)
    Q_PROPERTY(QString displayName MEMBER _displayName NOTIFY inputsChanged)
    Q_PROPERTY(QString profilePicture MEMBER _profilePicture NOTIFY inputsChanged)
    Q_PROPERTY(bool checking READ checking NOTIFY stateChanged)
    Q_PROPERTY(bool isFriend READ isFriend NOTIFY stateChanged)
    Q_PROPERTY(bool hasPendingRequest READ hasPendingRequest NOTIFY stateChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY stateChanged)
    Q_PROPERTY(bool requestSent READ requestSent NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)
    Q_PROPERTY(QString initial READ initial NOTIFY inputsChanged)

public:
    explicit UserProfileSheetController(QObject *parent = nullptr);

    [[nodiscard]] AppServices *services() const { return _services; }
    void setServices(AppServices *services);
    [[nodiscard]] bool checking() const { return _checking; }
    [[nodiscard]] bool isFriend() const { return _isFriend; }
    [[nodiscard]] bool hasPendingRequest() const { return _hasPending; }
    [[nodiscard]] bool sending() const { return _sending; }
    [[nodiscard]] bool requestSent() const { return _requestSent; }
    [[nodiscard]] QString errorMessage() const { return _error; }
    // Derived from displayName on each read, which is why its property notifies through
    // inputsChanged.
    [[nodiscard]] QString initial() const;

    void classBegin() override {}
    void componentComplete() override;
    // Can be called again when services were still missing at componentComplete(); setServices()
    // does not start the check itself.
    Q_INVOKABLE void start();
    Q_INVOKABLE void sendRequest();
    // A friend's "Send Message": the conversation opens and the sheet closes.
    Q_INVOKABLE void sendMessage();

signals:
    void inputsChanged();
    void stateChanged();
    // Emitted once the channel request has returned, just before the chat screen is pushed.
    void closeRequested();

private:
    QCoro::Task<> _check();
    QCoro::Task<> _send();
    QCoro::Task<> _message();
    void _endCheck();

    // Becomes null when the services object is destroyed, which the guards in start(),
    // sendRequest() and sendMessage() test for.
    QPointer<AppServices> _services;
    QString _userId;
    QString _handle;
    QString _displayName;
    QString _profilePicture;
    bool _started = false;
    // True from the beginning, so no request can be sent before the check has ended.
    bool _checking = true;
    bool _isFriend = false;
    bool _hasPending = false;
    bool _sending = false;
    bool _requestSent = false;
    // Has no property: it only keeps a second sendMessage() from opening the conversation twice.
    bool _opening = false;
    QString _error;
};

} // namespace tovana
