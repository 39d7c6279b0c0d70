#pragma once

#include "chat_sse_manager.h"
#include "get_chat_history_response_model.h"

#include "foundation/api_base_service.h"
#include "foundation/authentication_service.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace tovana {

// The backend refused the token and the identity service could not give a
// new one: the person has to sign in again.
class SessionExpiredError : public ApiServiceError
{
public:
    using ApiServiceError::ApiServiceError;
};

// The signed-in person's chat client: posts one message to the streaming
// endpoint and hands back the manager of the streamed answer.
class ChatService : public ApiBaseService
{
public:
    // Returns once the stream is open. A refused token (401) is refreshed once through the
    // identity service and the request sent again; failed() tells only of the
    // second refusal. Raises SessionExpiredError when no token can be had,
    // and ApiServiceError with the user-facing text when the start fails in
    // any other way (after the manager's failed() has told of it). The
    // caller makes the manager and connects to it before the start.
    QCoro::Task<std::shared_ptr<ChatSSEManager>> talkToTovanaStreaming(QString sessionId, QString token, QString userId,
                                                                       QString message, QString communicationMode,
                                                                       std::optional<QString> imageBase64,
                                                                       std::shared_ptr<ChatSSEManager> manager);

    // The JSON body of a message, keys in wire order; timestamp is local time.
    [[nodiscard]] static QByteArray streamingBody(const QString &sessionId, const QString &message,
                                                  const QString &userId, const QString &communicationMode,
                                                  const QDateTime &timestamp,
                                                  const std::optional<QString> &imageBase64);

    // One page (10 items) of the person's conversation thread, the newest
    // first when cursor is empty. A thread that does not exist yet comes back
    // as an empty page with status "empty". Raises ApiServiceError.
    QCoro::Task<GetChatHistoryResponseModel> getConversationThread(QPointer<QObject> context, QString token,
                                                                   std::optional<QString> cursor);

    // Bookmarks a message or removes its bookmark; identified by its id or,
    // without one, by its time stamp. Raises ApiServiceError.
    QCoro::Task<> updateMessageSaveState(QPointer<QObject> context, bool isAssistant, std::optional<QString> messageId,
                                         bool saved, QString sessionId, std::optional<double> timestamp, QString token);

    // Removes one message of a session; true on success. Raises ApiServiceError.
    QCoro::Task<bool> deleteMessage(std::optional<QString> messageId, QString sender, QString sessionId, QString token,
                                    double timestampSeconds);

    // The JSON bodies of the two calls above.
    [[nodiscard]] static QJsonObject saveStateBody(const QString &userId, const QString &sessionId, bool isAssistant,
                                                   bool saved, const std::optional<QString> &messageId,
                                                   const std::optional<double> &timestamp);
    [[nodiscard]] static QJsonObject deleteBody(const QString &sessionId, double timestampSeconds,
                                                const std::optional<QString> &messageId, const QString &sender);

    static inline const QString kSessionExpiredMessage = QStringLiteral("Session expired. Please login again.");

    // Raises the failure of a start that did not open the stream (what the
    // manager already reported to onError), for the caller to turn into its
    // user-facing text; returns when the stream is open.
    static void raiseIfStartFailed(const ChatSSEManager &manager);

    // The token that a refresh after a refusal obtained (and stored); empty
    // while none was needed. Callers holding a token of their own switch to it.
    [[nodiscard]] const QString &refreshedToken() const { return _refreshedToken; }

private:
    using SendWithToken = std::function<QCoro::Task<HttpResponse>(QString)>;
    // Sends through the retry loop; a 401 answer gets one forced refresh and
    // one more send with the new token.
    QCoro::Task<HttpResponse> sendRefreshingOnRefusal(QString token, SendWithToken send);
    // A fresh, stored token, or SessionExpiredError.
    QCoro::Task<QString> refreshAfterRefusal();

    AuthenticationService _authenticationService;
    QString _refreshedToken;
    // Tells a coroutine that resumes after this object went.
    QObject _context;
};

// The ISO-8601 local form of the streaming bodies: no zone designator,
// milliseconds always.
[[nodiscard]] QString chatTimestampText(const QDateTime &time);
// The request language of chat bodies, "en" when none is set.
[[nodiscard]] QString chatRequestLanguage();

} // namespace tovana
