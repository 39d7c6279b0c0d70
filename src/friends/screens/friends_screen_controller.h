#pragma once

#include "friends/friend_request.h"

#include "foundation/app_services.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QSet>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace tovana {

class ContactSuggestions;
class DeviceContactsProvider;
class FriendSearch;

// The friends screen: the friend list, the requests both ways and their
// answers, reporting a sender, and the pending count the screen closes with.
// The handle search and the contact suggestions are its parts.
//
// The friend list and the pending requests are FriendRequestService's (a slow
// reply never puts back a request that a later one answered; a request sent
// from the search or a suggestion shows in "Sent" at once). While the screen
// is shown it follows them, so the other side's requests, answers and
// removals show without a refresh; Refresh reads everything the screen shows.
class FriendsScreenController : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(tovana::AppServices *services READ services WRITE setServices NOTIFY partsChanged REQUIRED)
    Q_PROPERTY(int initialTab READ initialTab WRITE setInitialTab NOTIFY tabChanged)
    Q_PROPERTY(int currentTab READ currentTab WRITE setCurrentTab NOTIFY tabChanged)
    Q_PROPERTY(tovana::FriendSearch *search READ search NOTIFY partsChanged)
    Q_PROPERTY(tovana::ContactSuggestions *contacts READ contacts NOTIFY partsChanged)
    // Rows: "userId", "name", "avatar", "initial".
    Q_PROPERTY(QVariantList friends READ friends NOTIFY friendsChanged)
    Q_PROPERTY(bool loadingFriends READ loadingFriends NOTIFY friendsChanged)
    // Rows: "requestId", "userId", "name", "avatar", "pending", "blocked",
    // "unseen", "subtitle", "urgent", "chipLabel", "chipTone".
    Q_PROPERTY(QVariantList receivedRequests READ receivedRequests NOTIFY requestsChanged)
    // The sent requests not accepted yet, rows as above.
    Q_PROPERTY(QVariantList sentRequests READ sentRequests NOTIFY requestsChanged)
    Q_PROPERTY(bool loadingRequests READ loadingRequests NOTIFY requestsChanged)
    Q_PROPERTY(int pendingReceivedCount READ pendingReceivedCount NOTIFY requestsChanged)
    // The "Requests" pill's number: received plus the shown sent ones.
    Q_PROPERTY(int requestsCount READ requestsCount NOTIFY requestsChanged)
    // A cancel or a report is on its way: the view shows its progress dialog.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    // The page is in front (the view binds it); only then are the lists followed.
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)

public:
    static constexpr qint64 kSeenDelayMs = 2000;
    // The settings key listing the built-in test accounts' addresses.
    static constexpr auto kTestAccountsKey = "test_account_emails";

    explicit FriendsScreenController(QObject *parent = nullptr);
    ~FriendsScreenController() override;

    [[nodiscard]] AppServices *services() const { return _services; }
    void setServices(AppServices *services);
    [[nodiscard]] int initialTab() const { return _initialTab; }
    void setInitialTab(int tab);
    [[nodiscard]] int currentTab() const { return _currentTab; }
    void setCurrentTab(int tab);
    [[nodiscard]] FriendSearch *search() const { return _search; }
    [[nodiscard]] ContactSuggestions *contacts() const { return _contacts; }
    // Tests hand in their contact book before start.
    void setContactsProvider(DeviceContactsProvider *provider);

    [[nodiscard]] QVariantList friends() const;
    [[nodiscard]] bool loadingFriends() const { return _loadingFriends; }
    [[nodiscard]] QVariantList receivedRequests() const;
    [[nodiscard]] QVariantList sentRequests() const;
    [[nodiscard]] bool loadingRequests() const { return _loadingRequests; }
    [[nodiscard]] int pendingReceivedCount() const;
    [[nodiscard]] int requestsCount() const;
    [[nodiscard]] bool busy() const { return _busy; }
    [[nodiscard]] bool shown() const { return _shown; }
    void setShown(bool shown);
    [[nodiscard]] const QSet<QString> &seenRequestIds() const { return _seenIds; }

    void classBegin() override {}
    void componentComplete() override;
    Q_INVOKABLE void start();

    QCoro::Task<> loadFriends();
    QCoro::Task<> loadRequests();
    // Refresh: the friends, both request lists and the suggestions.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void accept(const QString &requestId);
    // Decline and cancel run after the view's confirmation.
    Q_INVOKABLE void decline(const QString &requestId);
    Q_INVOKABLE void cancelRequest(const QString &requestId);
    // `reason` is the report type's name, as the report dialog picks it.
    Q_INVOKABLE void submitReport(const QString &userId, const QString &reason, const QString &description);
    Q_INVOKABLE void openProfile(const QString &userId);
    Q_INVOKABLE void openChat(const QString &userId);
    // The back arrow: closes the screen with the pending count.
    Q_INVOKABLE void back();

signals:
    void partsChanged();
    void tabChanged();
    void friendsChanged();
    void requestsChanged();
    void busyChanged();
    void shownChanged();
    // The report dialog closes on success and shows the text otherwise.
    void reportFinished(bool ok, const QString &errorText);

private:
    QCoro::Task<> _initialize();
    QCoro::Task<> _markSeenAfterDelay();
    QCoro::Task<> _accept(FriendRequest request);
    QCoro::Task<> _decline(FriendRequest request);
    QCoro::Task<> _cancel(FriendRequest request);
    QCoro::Task<> _report(QString userId, QString reason, QString description);
    QCoro::Task<> _openChat(FriendInfo info);
    [[nodiscard]] std::optional<FriendRequest> _request(const QString &requestId) const;
    [[nodiscard]] QVariantMap _requestRow(const FriendRequest &request, bool received) const;
    // The service's pending lists, with a test account's samples.
    void _takePending();
    void _setBusy(bool busy);

    QPointer<AppServices> _services;
    FriendSearch *_search = nullptr;
    ContactSuggestions *_contacts = nullptr;
    DeviceContactsProvider *_pendingProvider = nullptr;
    int _initialTab = 0;
    int _currentTab = 0;
    bool _started = false;
    bool _loadingFriends = false;
    FriendRequestsResponse _requests;
    bool _loadingRequests = false;
    quint64 _requestLoads = 0;
    quint64 _friendLoads = 0;
    bool _shown = true;
    QSet<QString> _seenIds;
    QSet<QString> _blockedIds;
    QString _currentUserId;
    bool _isTestAccount = false;
    bool _busy = false;
};

} // namespace tovana
