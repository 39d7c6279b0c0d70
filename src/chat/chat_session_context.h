#pragma once

#include "foundation/user_service.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace tovana {

class AppServices;

// Who and where the chat screen is: its arguments, the signed-in person
// (user id and token, kept private: the parts ask for them), the chat
// session and whether the screen is still open. The screen's parts share
// one and hear of changes through its signals.
class ChatSessionContext : public QObject
{
    Q_OBJECT
public:
    struct Arguments
    {
        QString sessionId;
        QString sessionMessage;
        std::optional<QString> topicId;
        std::optional<QString> topicTitle;
    };

    explicit ChatSessionContext(AppServices &services, QObject *parent = nullptr);

    [[nodiscard]] const Arguments &arguments() const { return _arguments; }
    void setArguments(Arguments arguments) { _arguments = std::move(arguments); }

    [[nodiscard]] QString sessionId() const { return _sessionId; }
    void setSessionId(const QString &id);
    [[nodiscard]] bool isGuest() const { return _isGuest; }
    void setGuest(bool guest);
    [[nodiscard]] bool isSessionCreated() const { return _isSessionCreated; }
    void setSessionCreated(bool created);

    [[nodiscard]] QString userId() const { return _userId; }
    // The person's token as the screen last had it (a refreshed one
    // replaces it); empty for a guest.
    [[nodiscard]] QString authToken() const { return _authToken; }
    void setUser(const QString &userId, const QString &token);
    void setAuthToken(const QString &token) { _authToken = token; }
    [[nodiscard]] QString communicationMode() const { return _communicationMode; }
    void setCommunicationMode(const QString &mode) { _communicationMode = mode; }

    // The person is looking at the conversation (not in the background, not
    // in the report dialog): only then a finished answer is revealed.
    [[nodiscard]] bool isOnChatPage() const { return _isOnChatPage; }
    void setOnChatPage(bool on) { _isOnChatPage = on; }
    [[nodiscard]] bool userScrolledUp() const { return _userScrolledUp; }
    void setUserScrolledUp(bool up);

    [[nodiscard]] bool mounted() const { return !_closed; }
    // The screen closed: every part stops changing and announcing.
    void close();

    // Reads the stored token and user id; true for a signed-in person.
    QCoro::Task<bool> loadUser();
    // Takes the stored token again (the empty text when none is stored) and
    // answers it.
    QCoro::Task<QString> reloadAuthToken();
    // Guest: no stored token or user id, or, in a developer build only, the
    // exact development sign-in token.
    QCoro::Task<> detectGuestMode();
    // Sends the device's time-zone name to the person's record; failures are
    // only logged.
    QCoro::Task<> updateUserTimezone();
    // Listens for the active session and adopts its id when the screen has
    // none.
    QCoro::Task<> followActiveSession();

Q_SIGNALS:
    void sessionIdChanged();
    void isGuestChanged();
    void isSessionCreatedChanged();
    void userScrolledUpChanged();
    void closed();

private:
    AppServices &_services;
    Arguments _arguments;
    QString _sessionId;
    QString _userId;
    QString _authToken;
    QString _communicationMode = QStringLiteral("text");
    UserService _userService;
    std::optional<quint64> _sessionListener;
    bool _isGuest = false;
    bool _isSessionCreated = false;
    bool _isOnChatPage = false;
    bool _userScrolledUp = false;
    bool _closed = false;
};

} // namespace tovana
