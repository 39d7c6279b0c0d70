#pragma once

#include "call/call_roster.h"
#include "foundation/app_services.h"
#include "foundation/report_type.h"
#include "foundation/toast_hub.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

namespace tovana {

// Reporting and blocking someone during a call. A report goes to the safety
// backend and the call goes on; a block goes to the user backend and then the
// call ends (blocked, then endCallRequested). The other side is not told. In a group room
// the person picks whom the report or block is about.
class ReportBlockFeature : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The call screen makes the report and block feature")
    Q_PROPERTY(bool isModalOpen READ isModalOpen NOTIFY isModalOpenChanged)
    // [{userId, name}]: whom the person can report or block.
    Q_PROPERTY(QVariantList targets READ targets NOTIFY targetsChanged)
    Q_PROPERTY(QStringList reasons READ reasons CONSTANT)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    static constexpr qint64 kEndAfterBlockMs = 500;

    explicit ReportBlockFeature(AppServices &services, QObject *parent = nullptr);

    // The one-to-one partner (either may be empty).
    void setPartner(const QString &userId, const QString &name);
    // Who is in the call: with more than one other person, everyone else
    // is a target.
    void setRoster(CallRoster *roster);
    void setToken(const QString &token) { _token = token; }
    void setRoomId(const QString &roomId) { _roomId = roomId; }
    void setMounted(bool mounted) { _mounted = mounted; }

    [[nodiscard]] bool isModalOpen() const { return _isModalOpen; }
    [[nodiscard]] QVariantList targets() const;
    [[nodiscard]] bool busy() const { return _busy; }
    [[nodiscard]] static QStringList reasons();
    [[nodiscard]] static ReportType reportTypeFor(const QString &reason);

    Q_INVOKABLE void showUtilityModal();
    Q_INVOKABLE void closeUtilityModal();
    Q_INVOKABLE void submitReport(const QString &targetUserId, const QString &reason);
    Q_INVOKABLE void blockUser(const QString &targetUserId);

Q_SIGNALS:
    void isModalOpenChanged();
    void targetsChanged();
    void busyChanged();
    // The block of this person went through.
    void blocked(const QString &userId);
    void endCallRequested();

private:
    QCoro::Task<> _submitReport(QString targetUserId, QString reason);
    QCoro::Task<> _blockUser(QString targetUserId);
    [[nodiscard]] QString _nameOf(const QString &userId) const;
    [[nodiscard]] QList<CallParticipant> _others() const;
    void _setBusy(bool busy);
    void _notify(const QString &text, ToastHub::Type type);

    AppServices &_services;
    QString _partnerUserId;
    QString _partnerName;
    QPointer<CallRoster> _roster;
    QString _token;
    QString _roomId;
    bool _mounted = true;
    bool _isModalOpen = false;
    bool _busy = false;
};

} // namespace tovana
