#pragma once

#include "foundation/ban_status_service.h"
#include "logical_key.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <optional>

class QKeyEvent;

namespace tovana {

// The state of the home container: which of its five pages shows (talk,
// reels, connect, messages, profile), the header's name and photo, the ban
// check, the previous-chats drawer and the desktop keyboard shortcuts. The
// view performs page moves and animations when told.
class ChatHomeWrapperController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString sessionId READ sessionId WRITE setSessionId NOTIFY sessionChanged)
    Q_PROPERTY(QString sessionMessage READ sessionMessage WRITE setSessionMessage NOTIFY sessionMessageChanged)
    // Set before start: home opens on the talk tab even without a session
    // (a new chat from the previous-chats drawer).
    Q_PROPERTY(bool startsOnTalk MEMBER _startsOnTalk)
    Q_PROPERTY(bool hasSession READ hasSession NOTIFY sessionChanged)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)
    Q_PROPERTY(int previousIndex READ previousIndex NOTIFY currentIndexChanged)
    Q_PROPERTY(int tabIndex READ tabIndex NOTIFY tabIndexChanged)
    Q_PROPERTY(QString firstName READ firstName NOTIFY profileChanged)
    Q_PROPERTY(QString lastName READ lastName NOTIFY profileChanged)
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY profileChanged)
    Q_PROPERTY(QString initials READ initials NOTIFY profileChanged)
    Q_PROPERTY(bool isBanned READ isBanned NOTIFY banStatusChanged)
    Q_PROPERTY(QString banType READ banType NOTIFY banStatusChanged)
    // The last ban record in its JSON form, for the suspended-account screen.
    Q_PROPERTY(QVariantMap banStatus READ banStatusJson NOTIFY banStatusChanged)
    Q_PROPERTY(QVariantList contacts READ contacts CONSTANT)
    Q_PROPERTY(QObject *chatPage READ chatPage WRITE setChatPage NOTIFY pagesChanged)
    Q_PROPERTY(QObject *connectPage READ connectPage WRITE setConnectPage NOTIFY pagesChanged)
public:
    enum class KeyPhase { Down, Repeat, Up };
    // Where the keyboard focus lies when a key comes: on a page, in a text
    // field being edited, inside an open dialog or sheet, or on a button
    // reached by Tab (Enter and Space press it).
    enum class KeyFocus { Page, EditingText, Overlay, Control };

    static constexpr int kTabCount = 4;
    static constexpr int kProfileIndex = 4;
    static constexpr qint64 kDebounceMs = 500;
    static constexpr double kEdgeSwipeVelocity = 200.0;

    explicit ChatHomeWrapperController(QObject *parent = nullptr);
    ~ChatHomeWrapperController() override;

    // Set-up: start page, the guest and ban checks, the key handler.
    Q_INVOKABLE void start();

    // A tab tap, a header request or a shortcut (the tab controller's animateTo).
    Q_INVOKABLE void requestTab(int index);
    // The page view settled on a page (a swipe).
    Q_INVOKABLE void onPageChanged(int page);
    // The page view scrolled; the tab indicator follows it.
    Q_INVOKABLE void onPageScrolled(double page);
    Q_INVOKABLE void onAvatarTapped();
    Q_INVOKABLE void goBackFromProfile();
    Q_INVOKABLE void onLeftEdgeDragEnded(double velocityX);
    Q_INVOKABLE void openSessionsDrawer();
    Q_INVOKABLE void onSessionSelected(const QString &sessionId, const QString &title);
    Q_INVOKABLE void onNewChat();
    Q_INVOKABLE void checkBanStatus(bool forceRefresh = false);
    Q_INVOKABLE void handleBannedLogout();
    Q_INVOKABLE QString tabName(int index) const;
    // The attachment picker that "=" opened has closed.
    Q_INVOKABLE void onAttachmentPickerClosed();

    // The shortcut handler; answers whether the key counts as handled.
    bool handleKeyEvent(quint64 logicalKey, KeyPhase phase, bool controlOrMetaHeld, KeyFocus focus);
    // True when the press is to be ignored.
    bool shouldDebounce(quint64 logicalKey);

    [[nodiscard]] QString sessionId() const { return _sessionId; }
    void setSessionId(const QString &id);
    [[nodiscard]] QString sessionMessage() const { return _sessionMessage; }
    void setSessionMessage(const QString &message);
    [[nodiscard]] bool hasSession() const { return !_sessionId.isEmpty(); }
    [[nodiscard]] int currentIndex() const { return _currentIndex; }
    [[nodiscard]] int previousIndex() const { return _previousIndex; }
    [[nodiscard]] int tabIndex() const { return _tabIndex; }
    [[nodiscard]] QString firstName() const { return _firstName; }
    [[nodiscard]] QString lastName() const { return _lastName; }
    [[nodiscard]] QString avatarUrl() const { return _avatarUrl; }
    [[nodiscard]] QString initials() const;
    [[nodiscard]] bool isBanned() const { return _banStatus && _banStatus->isBanned; }
    [[nodiscard]] QString banType() const { return _banStatus ? _banStatus->banType.value_or(QString()) : QString(); }
    [[nodiscard]] QVariantMap banStatusJson() const
    {
        return _banStatus ? _banStatus->toJson().toVariantMap() : QVariantMap();
    }
    [[nodiscard]] QVariantList contacts() const { return _contacts; }
    [[nodiscard]] QObject *chatPage() const { return _chatPage; }
    void setChatPage(QObject *page);
    [[nodiscard]] QObject *connectPage() const { return _connectPage; }
    void setConnectPage(QObject *page);
    [[nodiscard]] bool isFilePickerOpen() const { return _isFilePickerOpen; }

    // The guest check and the ban check, awaitable for tests.
    QCoro::Task<> checkGuestMode();
    QCoro::Task<> runBanCheck(bool forceRefresh);

Q_SIGNALS:
    void sessionChanged();
    void sessionMessageChanged();
    void currentIndexChanged();
    void tabIndexChanged();
    void profileChanged();
    void banStatusChanged();
    void pagesChanged();
    // The view moves its pages: at once, or animated (350 ms, ease in and out).
    void pageJumpRequested(int page, bool animated);
    // Towards the profile page (true) or back (false): header shape, glow, pill.
    void profileTransition(bool towardsProfile);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _setCurrentIndex(int index);
    void _setTabIndex(int index);
    void _track(const QString &event, const QVariantMap &properties);
    bool _chatPageIsTextInputMode() const;
    bool _isCoveredByRoute() const;
    void _refreshAvatarFromStore();
    bool _handleEscape();
    bool _invokeChatPage(const char *method);
    void _closePickerRoute();

    QString _sessionId;
    QString _sessionMessage;
    bool _startsOnTalk = false;
    int _currentIndex = 2;
    int _previousIndex = 2;
    int _tabIndex = 2;
    QString _firstName;
    QString _lastName;
    QString _avatarUrl;
    std::optional<BanStatus> _banStatus;
    QVariantList _contacts;
    QPointer<QObject> _chatPage;
    QPointer<QObject> _connectPage;
    QHash<quint64, qint64> _lastKeyPressTimes;
    bool _isFilePickerOpen = false;
    bool _started = false;
    // The navigator's depth with the home container on top.
    int _routeDepth = 1;
};

} // namespace tovana
