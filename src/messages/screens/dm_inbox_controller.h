#pragma once

#include "channel_list_model.h"

#include "foundation/app_services.h"
#include "friends/friend_request.h"
#include "messages/dm_records.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

namespace tovana {

class ClockTimer;
class DesktopBackground;

// The inbox's controller: the person's channels newest first, narrowed by a
// filter or a search, kept current from the socket, the window's return and
// each return from a screen it opened; the rows' actions (mute, delete), the
// keyboard selection, the composer's one-to-one and group paths, and the
// openings of the conversation, friends and contacts screens.
//
// A message from the socket changes the row it concerns: its preview, time
// and unread count. Only what the rows cannot show by themselves reloads the
// list: a conversation not listed yet, a sender who is not a member, a
// partner writing faster than kLiveBurst at once and one per kLiveRefillMs,
// the socket back after an outage. Those reloads wait kReloadCoalesceMs and
// go as one. Every other trigger (the window's return, a return from a
// screen) starts its own load, and a reply older than one already applied is
// dropped. A failed reload keeps the list shown and says so in `errorText`;
// while the socket is down, `connectionNotice` says which side is at fault.
class DmInboxController : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(tovana::AppServices *services READ services WRITE setServices NOTIFY changed REQUIRED)
    Q_PROPERTY(QVariantList contacts MEMBER _contacts NOTIFY contactsChanged)
    Q_PROPERTY(tovana::ChannelListModel *channels READ channels CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // The channel list is shown (else the empty state).
    Q_PROPERTY(bool showList READ showList NOTIFY changed)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY changed)
    Q_PROPERTY(QString emptySubtitle READ emptySubtitle NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString connectionNotice READ connectionNotice NOTIFY connectionNoticeChanged)
    Q_PROPERTY(QString filter READ filter NOTIFY changed)
    Q_PROPERTY(QStringList filters READ filters CONSTANT)
    Q_PROPERTY(QString searchQuery READ searchQuery NOTIFY changed)
    Q_PROPERTY(bool searchExpanded READ searchExpanded NOTIFY changed)
    Q_PROPERTY(int partyInviteCount READ partyInviteCount NOTIFY changed)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY changed)
    Q_PROPERTY(bool creatingGroup READ creatingGroup NOTIFY changed)

public:
    // The rows' ages ("Just now", "5m ago") are written again this often.
    static constexpr qint64 kAgeTickMs = 60'000;
    static inline const QString kRefreshFailed = QStringLiteral("Couldn't refresh. Showing the last list.");
    static inline const QString kOfflineNotice = QStringLiteral(
        "You're offline. New messages will arrive once you're back online.");
    static inline const QString kServiceDownNotice = QStringLiteral("Can't reach the messaging service. Reconnecting…");
    static constexpr int kLiveBurst = 20;
    static constexpr qint64 kLiveRefillMs = 250;
    static constexpr qint64 kReloadCoalesceMs = 1000;
    // A setting: comma-separated e-mail addresses of the built-in test accounts.
    static inline const QString kTestAccountsKey = QStringLiteral("dm_test_accounts");
    static inline const QString kNeedsUserRecordSync = QStringLiteral("needs_user_record_sync");

    explicit DmInboxController(QObject *parent = nullptr);
    ~DmInboxController() override;

    [[nodiscard]] AppServices *services() const { return _services; }
    void setServices(AppServices *services);
    void setDesktopBackground(DesktopBackground *background);

    [[nodiscard]] ChannelListModel *channels() const { return _model; }
    [[nodiscard]] bool loading() const { return _loading; }
    [[nodiscard]] bool showList() const;
    [[nodiscard]] QString emptyTitle() const;
    [[nodiscard]] QString emptySubtitle() const;
    [[nodiscard]] QString errorText() const { return _errorText; }
    [[nodiscard]] QString connectionNotice() const;
    [[nodiscard]] QString filter() const { return _filter; }
    [[nodiscard]] QStringList filters() const;
    [[nodiscard]] QString searchQuery() const { return _searchQuery; }
    [[nodiscard]] bool searchExpanded() const { return _searchExpanded; }
    [[nodiscard]] int partyInviteCount() const { return _partyInviteCount; }
    [[nodiscard]] int selectedIndex() const { return _selectedIndex; }
    [[nodiscard]] bool creatingGroup() const { return _creatingGroup; }
    // Every channel of the last good load (the composer reads them).
    [[nodiscard]] const QList<DMChannel> &allChannels() const { return _channels; }
    [[nodiscard]] const QList<DMChannel> &shownChannels() const { return _shown; }
    // The root's one friend list (FriendRequestService's); empty without services.
    [[nodiscard]] const QList<FriendInfo> &friends() const;
    // Loads started and replies applied, for tests and the benchmark.
    [[nodiscard]] int loadsStarted() const { return _issued; }

    void classBegin() override {}
    void componentComplete() override;

    Q_INVOKABLE void start();
    Q_INVOKABLE void reload();
    Q_INVOKABLE void setFilter(const QString &filter);
    Q_INVOKABLE void toggleSearch();
    Q_INVOKABLE void setSearchText(const QString &text);
    // Arrow keys: +1 or -1, kept within the rows.
    Q_INVOKABLE void moveSelection(int step);
    // Enter: opens the selected row; false when there is none.
    Q_INVOKABLE bool openSelected();
    Q_INVOKABLE void openChannel(int row);
    Q_INVOKABLE bool isMuted(int row) const;
    Q_INVOKABLE void toggleMute(int row);
    Q_INVOKABLE void deleteChannel(int row);
    Q_INVOKABLE void openFriends();
    Q_INVOKABLE void openContacts();

    // The composer.
    Q_INVOKABLE QVariantList composeRecipients() const;
    Q_INVOKABLE QString defaultGroupName(const QVariantList &entries) const;
    // One entry: its conversation; more: nothing (the page asks for a name
    // and calls createGroup).
    Q_INVOKABLE void startConversation(const QVariantList &entries);
    Q_INVOKABLE void createGroup(const QVariantList &entries, const QString &typedName);

Q_SIGNALS:
    void changed();
    void contactsChanged();
    void loaded();
    void connectionNoticeChanged();

private:
    QCoro::Task<> _initialize();
    QCoro::Task<> _syncUserRecord();
    QCoro::Task<> _load();
    QCoro::Task<> _loadFriends();
    QCoro::Task<> _open(QString page, QVariantMap arguments);
    QCoro::Task<> _openContacts();
    QCoro::Task<> _openDirect(QVariantMap entry);
    QCoro::Task<> _createGroup(QStringList ids, QString name);
    void _applyChannels(QList<DMChannel> channels);
    void _applyLiveMessage(const DMMessage &message);
    [[nodiscard]] bool _withinLiveRate(const QString &channelId);
    void _scheduleReload();
    void _addSamples();
    void _refreshRows();
    [[nodiscard]] const DMChannel *_channelAt(int row) const;
    [[nodiscard]] bool _useSamples() const;

    QPointer<AppServices> _services;
    ChannelListModel *_model;
    QVariantList _contacts;
    QList<DMChannel> _channels;
    QList<DMChannel> _shown;
    QString _currentUserId;
    QString _filter;
    QString _searchQuery;
    QString _errorText;
    bool _started = false;
    ClockTimer *_ageTick = nullptr;
    bool _loading = true;
    bool _everLoaded = false;
    bool _isTestAccount = false;
    bool _searchExpanded = false;
    bool _creatingGroup = false;
    bool _openingDirect = false;
    int _partyInviteCount = 0;
    int _selectedIndex = -1;
    int _issued = 0;
    int _applied = 0;
    // The conversation opened from here, while it is open: its messages are
    // read as they come.
    QString _openChannelId;
    ClockTimer *_reloadTimer = nullptr;
    struct Allowance
    {
        int left = kLiveBurst;
        qint64 refilledAtMs = 0;
    };
    QHash<QString, Allowance> _liveAllowances; // by channel id
};

} // namespace tovana
