#pragma once

#include "match_history_item.h"

#include "foundation/app_services.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

namespace tovana {

class VideoChatApi;

// The match history: the people met in past rooms, one row per one-to-one
// partner and one per group room, newest first, with the friendship state.
// A load reads the last rooms first: when they cannot be read the page says
// so at once, with a retry, and asks nothing more. Then the blocked ids, the
// friends and the pending requests, side by side; a set that fails keeps
// what it had. A test account also sees four sample rooms. Opening a row pushes the
// session detail, whose reports (a request sent, a block) update the sets
// here without a reload.
class MatchHistoryController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tovana::AppServices *services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    // Nobody to list: no room, or only rooms that name nobody else (the
    // page would otherwise stand blank).
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY rowsChanged)
    // One map per row, already decided: "kind" ("single" or "group"),
    // "title", "avatarUrl", "blocked", "durationText", "ageText",
    // "countChip", "badge", "badgeTone" ("friend", "pending", "brand" or
    // none), and for a group "namesLine", "avatars" and "moreCount".
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    // The last load could not read the rooms: the page shows why, and a retry.
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY isLoadingChanged)

public:
    static constexpr auto kTestAccountsKey = "test_account_emails";
    static constexpr int kHistoryLimit = 20;

    explicit MatchHistoryController(QObject *parent = nullptr);
    ~MatchHistoryController() override;

    [[nodiscard]] AppServices *services() const { return _services; }
    void setServices(AppServices *services);
    [[nodiscard]] bool isLoading() const { return _isLoading; }
    [[nodiscard]] bool isEmpty() const { return items().isEmpty(); }
    [[nodiscard]] bool loadFailed() const { return _loadFailed; }
    [[nodiscard]] QVariantList rows() const;
    [[nodiscard]] QList<MatchHistoryItem> items() const;

    // Reads the test-account flag and loads.
    Q_INVOKABLE void open();
    // Also the list's refresh.
    Q_INVOKABLE void reload();
    QCoro::Task<> load();
    // Pushes the session detail of the row.
    Q_INVOKABLE void openRow(int index);

    // What the session detail reports back.
    Q_INVOKABLE void markPending(const QString &userId);
    Q_INVOKABLE void markBlocked(const QString &userId);

    // The root's friend list (FriendRequestService's) as ids: a friend made
    // on another screen shows in the rows at once.
    [[nodiscard]] QSet<QString> friendIds() const;
    [[nodiscard]] const QSet<QString> &pendingIds() const { return _pendingIds; }
    [[nodiscard]] const QSet<QString> &blockedIds() const { return _blockedIds; }

Q_SIGNALS:
    void servicesChanged();
    void isLoadingChanged();
    void rowsChanged();

private:
    void _setLoading(bool loading, bool failed = false);
    [[nodiscard]] bool _isFriend(const QString &userId) const;
    [[nodiscard]] QVariantMap _singleRow(const MatchHistoryItem &item) const;
    [[nodiscard]] QVariantMap _groupRow(const MatchHistoryItem &item) const;

    QPointer<AppServices> _services;
    bool _isLoading = false;
    bool _loadFailed = false;
    bool _isTestAccount = false;
    QString _currentUserId;
    QList<VideoRoom> _rooms;
    QSet<QString> _blockedIds;
    QSet<QString> _pendingIds;
};

} // namespace tovana
