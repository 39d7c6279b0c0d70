#pragma once

#include "party_invites_model.h"

#include "foundation/app_services.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

namespace tovana {

// The party invitations that reached the person: rebuilt on every load from
// the last messages of their direct channels, each party's status asked of
// the backend (all at once; the list changes only when every answer is in).
// A join is held apart per party id while it runs; an accepted one opens
// the lobby above this screen.
class PartyInvitesController : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(tovana::AppServices *services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(tovana::PartyInvitesModel *invites READ invites CONSTANT)
    // Only the first load shows it; a refresh keeps the cards until the new list.
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
public:
    explicit PartyInvitesController(QObject *parent = nullptr);

    [[nodiscard]] AppServices *services() const { return _services; }
    void setServices(AppServices *services);
    [[nodiscard]] PartyInvitesModel *invites() { return &_invites; }
    [[nodiscard]] bool loading() const { return _loading; }
    [[nodiscard]] bool refreshing() const { return _refreshing; }
    [[nodiscard]] const QSet<QString> &joining() const { return _joining; }

    void classBegin() override {}
    void componentComplete() override;

    // Tracks the opening and runs the first load (the page calls it once built).
    Q_INVOKABLE void start();
    Q_INVOKABLE void refresh();
    // The page came back to the top (a lobby above it closed): the parties'
    // states are read again, without the pull indicator. Its first showing
    // is the first load's.
    Q_INVOKABLE void pageActivated();
    // The "Join" of the card in that row.
    Q_INVOKABLE void acceptInvite(int row);

Q_SIGNALS:
    void servicesChanged();
    void loadingChanged();
    void refreshingChanged();

private:
    QCoro::Task<> _loadInvites();
    QCoro::Task<> _acceptInvite(PartyInviteItem item);
    void _setLoading(bool loading);
    void _setRefreshing(bool refreshing);
    void _setJoining(const QString &partyId, bool joining);

    QPointer<AppServices> _services;
    PartyInvitesModel _invites;
    bool _started = false;
    bool _shown = false;
    bool _loading = true;
    bool _refreshing = false;
    // Only the latest load's list is shown.
    quint64 _loadGeneration = 0;
    QSet<QString> _joining;
};

} // namespace tovana
