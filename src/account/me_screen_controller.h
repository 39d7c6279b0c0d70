#pragma once

#include "friend_counts.h"

#include "foundation/app_services.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>

namespace tovana {

// The profile page: the person's name, photo and counts, the rows that open
// other screens (each reported as "me_menu_tapped"), and sign-out.
class MeScreenController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tovana::AppServices *services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString displayName READ displayName NOTIFY changed)
    Q_PROPERTY(QUrl photoSource READ photoSource NOTIFY changed)
    Q_PROPERTY(int pendingRequests READ pendingRequests NOTIFY changed)
    Q_PROPERTY(QString pendingBadge READ pendingBadge NOTIFY changed)
    Q_PROPERTY(QString friendRequestsSubtitle READ friendRequestsSubtitle NOTIFY changed)
    Q_PROPERTY(int intros READ intros NOTIFY changed)
    Q_PROPERTY(int friends READ friends NOTIFY changed)
    Q_PROPERTY(QString friendsLabel READ friendsLabel NOTIFY changed)
    Q_PROPERTY(bool signingOut READ signingOut NOTIFY changed)
public:
    explicit MeScreenController(QObject *parent = nullptr);
    ~MeScreenController() override;

    [[nodiscard]] AppServices *services() const { return _services; }
    void setServices(AppServices *services);
    // Tests hand in their own figures before start().
    void setFriendCounts(std::unique_ptr<FriendCounts> counts);

    [[nodiscard]] bool loading() const { return _loading; }
    [[nodiscard]] QString displayName() const { return _displayName; }
    [[nodiscard]] QUrl photoSource() const;
    [[nodiscard]] int pendingRequests() const { return _pendingRequests; }
    [[nodiscard]] QString pendingBadge() const { return badgeText(_pendingRequests); }
    [[nodiscard]] QString friendRequestsSubtitle() const;
    [[nodiscard]] int intros() const { return _intros; }
    [[nodiscard]] int friends() const { return _friends; }
    [[nodiscard]] QString friendsLabel() const
    {
        return _friends == 1 ? QStringLiteral("Friend") : QStringLiteral("Friends");
    }
    [[nodiscard]] bool signingOut() const { return _signingOut; }

    // "" for no badge, the count from 1 to 9, "9+" above.
    [[nodiscard]] static QString badgeText(int count);

    // Loads the page and reports it opened.
    Q_INVOKABLE void start();
    Q_INVOKABLE void reload();
    Q_INVOKABLE void editProfile();
    Q_INVOKABLE void openIntros();
    Q_INVOKABLE void openFriends();
    Q_INVOKABLE void openFriendRequests();
    Q_INVOKABLE void openPartyInvites();
    Q_INVOKABLE void openMatchHistory();
    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void openSupport();
    Q_INVOKABLE void openTerms();
    // After the confirmation: signs out and opens sign-in.
    Q_INVOKABLE void signOut();

    QCoro::Task<> loadUserData();
    QCoro::Task<> handleSignOut();

Q_SIGNALS:
    void servicesChanged();
    void changed();

private:
    void _track(const QString &event, const QVariantMap &properties = {});
    void _menuTapped(const QString &item);
    // Opens a page and loads again when the person is back on this one.
    void _openAndReload(const QString &page, const QVariantMap &arguments = {});
    void _onStackChanged();
    // The requests page closes with the pending count it holds; without a
    // number the page loads again.
    QCoro::Task<> _openFriendRequests();

    QPointer<AppServices> _services;
    std::unique_ptr<FriendCounts> _counts;
    QString _displayName;
    QString _photoUrl;
    bool _loading = true;
    int _pendingRequests = 0;
    int _intros = 0;
    int _friends = 0;
    bool _started = false;
    bool _signingOut = false;
    // The navigator depth this page stood at when it opened another page.
    int _returnDepth = -1;
};

} // namespace tovana
