#pragma once

#include "match_history_item.h"

#include "foundation/app_services.h"
#include "foundation/report_type.h"
#include "incall/report_user_dialog_controller.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

namespace tovana {

// The detail of one match-history row: the partner or the group, friend
// requests (to the partner or each participant), block and report of a
// one-to-one partner, and the two tabs, the clips tab made only when first
// selected. A request started by a tap runs under the page's modal
// progress (busy). What the history must learn goes out as signals:
// friendRequestSent(userId) after every request sent, blocked(userId)
// before the page closes itself.
class SessionDetailController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tovana::AppServices *services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    // The navigation arguments: "item" (a MatchHistoryItem), "roomId",
    // "isFriend", "isPending", "friendStatusMap", "pendingStatusMap" and
    // "history" (the match history that hears the reports).
    Q_PROPERTY(QVariantMap arguments READ arguments WRITE setArguments NOTIFY argumentsChanged)
    Q_PROPERTY(bool isGroup READ isGroup NOTIFY argumentsChanged)
    Q_PROPERTY(QString title READ title NOTIFY argumentsChanged)
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY argumentsChanged)
    Q_PROPERTY(QString summaryLine READ summaryLine NOTIFY argumentsChanged)
    Q_PROPERTY(QString dateLine READ dateLine NOTIFY argumentsChanged)
    // The partner's state: "friend", "pending" or "none".
    Q_PROPERTY(QString friendState READ friendState NOTIFY friendStateChanged)
    // Per group participant: "userId", "name", "avatarUrl", "state".
    Q_PROPERTY(QVariantList participants READ participants NOTIFY friendStateChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(int currentTab READ currentTab NOTIFY currentTabChanged)
    Q_PROPERTY(bool clipsTabVisited READ clipsTabVisited NOTIFY currentTabChanged)
    // The room the tabs show, as its JSON, and the partner's id.
    Q_PROPERTY(QVariantMap room READ room NOTIFY argumentsChanged)
    Q_PROPERTY(QString partnerUserId READ partnerUserId NOTIFY argumentsChanged)
    Q_PROPERTY(QString blockQuestion READ blockQuestion NOTIFY argumentsChanged)

public:
    explicit SessionDetailController(QObject *parent = nullptr);
    ~SessionDetailController() override;

    [[nodiscard]] AppServices *services() const { return _services; }
    void setServices(AppServices *services);
    [[nodiscard]] QVariantMap arguments() const { return _arguments; }
    void setArguments(const QVariantMap &arguments);

    [[nodiscard]] const MatchHistoryItem &item() const { return _item; }
    [[nodiscard]] bool isGroup() const { return _item.isGroup; }
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString avatarUrl() const;
    [[nodiscard]] QString summaryLine() const;
    [[nodiscard]] QString dateLine() const;
    [[nodiscard]] QString friendState() const;
    [[nodiscard]] QVariantList participants() const;
    [[nodiscard]] bool busy() const { return _busy; }
    [[nodiscard]] int currentTab() const { return _currentTab; }
    [[nodiscard]] bool clipsTabVisited() const { return _clipsTabVisited; }
    [[nodiscard]] QVariantMap room() const;
    [[nodiscard]] const VideoRoom &shownRoom() const;
    [[nodiscard]] QString partnerUserId() const { return _item.partner.userId; }
    [[nodiscard]] QString blockQuestion() const;

    // "Mar 7": the month's short English name and the day.
    [[nodiscard]] static QString formatDate(const QDateTime &time);

    // The page opened: the screen view and the friend-state refresh.
    Q_INVOKABLE void open();
    Q_INVOKABLE void close();
    Q_INVOKABLE void selectTab(int index);
    // The partner, or the group participant with this id.
    Q_INVOKABLE void sendFriendRequest(const QString &userId = {});
    // After the person confirmed.
    Q_INVOKABLE void blockPartner();
    // The report dialog's submissions go to the partner's report.
    Q_INVOKABLE void attachReportDialog(tovana::ReportUserDialogController *dialog);

    QCoro::Task<> refreshFriendStatus();
    QCoro::Task<> sendFriendRequestTo(VideoParticipant person);
    QCoro::Task<> block();
    QCoro::Task<> submitReport(ReportType type, QString description, QPointer<ReportUserDialogController> dialog);

Q_SIGNALS:
    void servicesChanged();
    void argumentsChanged();
    void friendStateChanged();
    void busyChanged();
    void currentTabChanged();
    void friendRequestSent(const QString &userId);
    void blocked(const QString &userId);
    // A snack bar: tone "success", "error" or "brand".
    void notice(const QString &text, const QString &tone);
    void closeRequested();

private:
    // Takes friendship from the root's friend list once it is known; true
    // when it did.
    bool _applyFriends();
    void _setBusy(bool busy);
    [[nodiscard]] static QString _stateOf(bool isFriend, bool isPending);

    QPointer<AppServices> _services;
    QVariantMap _arguments;
    MatchHistoryItem _item;
    QString _roomId;
    bool _isFriend = false;
    bool _isPending = false;
    QVariantMap _friendMap;
    QVariantMap _pendingMap;
    QSet<QString> _requested;
    int _refreshes = 0; // friend status refreshes under way
    bool _busy = false;
    bool _open = false;
    int _currentTab = 0;
    bool _clipsTabVisited = false;
};

} // namespace tovana
