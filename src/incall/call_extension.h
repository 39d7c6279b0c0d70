#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>

#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

namespace tovana {

class Clock;
class ClockTimer;
class FriendRequestService;

// The call screen's side of keeping a call going: the partner's "extension"
// message (this app never sends one), the extension notice shown over the
// call, the local person's own choice, and friendship with the partner. A
// friendship or a received friend request is shown only when the friends
// backend confirms it: a peer's message claims nothing on its own.
class CallExtension : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the call screen")
    Q_PROPERTY(bool wasExtended READ wasExtended NOTIFY changed)
    Q_PROPERTY(int extensionCount READ extensionCount NOTIFY changed)
    Q_PROPERTY(bool isUnlimited READ isUnlimited NOTIFY changed)
    Q_PROPERTY(bool showExtensionSuccess READ showExtensionSuccess NOTIFY changed)
    Q_PROPERTY(QString extensionSuccessMessage READ extensionSuccessMessage NOTIFY changed)
    Q_PROPERTY(bool extensionSuccessIsUnlimited READ extensionSuccessIsUnlimited NOTIFY changed)
    Q_PROPERTY(bool partnerExtendedForBoth READ partnerExtendedForBoth NOTIFY changed)
    Q_PROPERTY(bool partnerExtended READ partnerExtended NOTIFY changed)
    Q_PROPERTY(bool partnerChoseUnlimited READ partnerChoseUnlimited NOTIFY changed)
    Q_PROPERTY(bool localChoseUnlimited READ localChoseUnlimited WRITE setLocalChoseUnlimited NOTIFY changed)
    Q_PROPERTY(bool friendRequestSent READ friendRequestSent NOTIFY changed)
    Q_PROPERTY(bool isFriend READ isFriend NOTIFY changed)

public:
    static constexpr qint64 kNoticeMs = 2500;
    static constexpr qint64 kVideoRefreshDelayMs = 300;
    static constexpr int kUnlimitedMinutes = 999;

    CallExtension(Clock &clock, FriendRequestService &friends, QObject *parent = nullptr);

    // The call this screen holds: the partner's id and the session token for
    // the friends backend, and whether a meeting carries the partner's video.
    void setMatchedUserId(const QString &userId) { _matchedUserId = userId; }
    void setToken(const QString &token) { _token = token; }
    void setRealMode(bool realMode) { _isRealMode = realMode; }

    [[nodiscard]] bool wasExtended() const { return _wasExtended; }
    [[nodiscard]] int extensionCount() const { return _extensionCount; }
    [[nodiscard]] bool isUnlimited() const { return _isUnlimited; }
    [[nodiscard]] bool showExtensionSuccess() const { return _showExtensionSuccess; }
    [[nodiscard]] QString extensionSuccessMessage() const { return _extensionSuccessMessage; }
    [[nodiscard]] bool extensionSuccessIsUnlimited() const { return _extensionSuccessIsUnlimited; }
    [[nodiscard]] bool partnerExtendedForBoth() const { return _partnerExtendedForBoth; }
    [[nodiscard]] bool partnerExtended() const { return _partnerExtended; }
    [[nodiscard]] bool partnerChoseUnlimited() const { return _partnerChoseUnlimited; }
    [[nodiscard]] bool localChoseUnlimited() const { return _localChoseUnlimited; }
    void setLocalChoseUnlimited(bool chose);
    [[nodiscard]] bool friendRequestSent() const { return _friendRequestSent; }
    [[nodiscard]] bool isFriend() const { return _isFriend; }

    // The partner's "extension" message, from the dispatcher.
    void handleExtensionMessage(const QJsonObject &data);
    // The local person's choice in the keep-talking sheet.
    Q_INVOKABLE void handleUserExtendChoice(bool friendRequest);

Q_SIGNALS:
    void changed();
    // A short notice for the call screen's snack bar.
    void snackBarRequested(const QString &text);
    // The partner added time: a new round of this length starts (the call's
    // controller restarts its clock).
    void roundExtended(qint64 seconds);
    // The partner's tile should be rebuilt to bring their video back.
    void partnerVideoRefreshRequested();

private:
    void _applyExtension(int minutes, const QString &unlimitedMessage = {});
    QCoro::Task<> _partnerUnlimited();
    QCoro::Task<> _createFriendConnection();
    // Whether the backend already has the two as friends.
    QCoro::Task<bool> _autoFriendUsers();
    // The backend's word on a request between the two: accepted, pending, or
    // nothing (also when it cannot be asked).
    QCoro::Task<QString> _confirmedRequestStatus();
    void _setNoticeMessage(const QString &message);

    Clock &_clock;
    FriendRequestService &_friends;
    QString _matchedUserId;
    QString _token;
    bool _isRealMode = false;

    bool _wasExtended = false;
    int _extensionCount = 0;
    bool _isUnlimited = false;
    bool _showExtensionSuccess = false;
    QString _extensionSuccessMessage;
    bool _extensionSuccessIsUnlimited = false;
    bool _partnerExtendedForBoth = false;
    bool _partnerExtended = false;
    bool _partnerChoseUnlimited = false;
    bool _localChoseUnlimited = false;
    bool _friendRequestSent = false;
    bool _friendRequestInFlight = false;
    bool _isFriend = false;
    QPointer<ClockTimer> _noticeTimer;
};

} // namespace tovana
