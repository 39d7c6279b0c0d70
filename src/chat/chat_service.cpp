/*
 * Sends the chat's requests: starting a streamed answer, loading a page of a conversation,
 * changing a message's saved state and deleting a message. Each call first obtains a token, sends
 * with it, and on a 401 refreshes the token once and sends again. The service lives no longer than
 * its screen while a coroutine may resume later, so the calls hold a QPointer to the context and
 * return quietly once it is gone. An expired session found after a 401 reaches the caller as
 * SessionExpiredError, other standard exceptions as ApiServiceError.
 */
#include "chat_service.h"

#include "foundation/api_config.h"
#include "foundation/api_endpoint_manager.h"
#include "foundation/api_error.h"
#include "foundation/endpoints.h"
#include "foundation/language_store.h"
#include "foundation/log_redaction.h"
#include "foundation/ordered_json.h"
#include "foundation/preferences.h"
#include "foundation/token_provider.h"
#include "platform/clock.h"
#include "platform/detach.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcChatService, "tovana.chat.service")

using namespace Qt::StringLiterals;

namespace tovana {

// Writes local time with milliseconds and no UTC offset, so the text alone does not tell the zone.
// Seven seconds and 30 ms past 09:05 ends in T09:05:07.030.
QString chatTimestampText(const QDateTime &time)
{
    return time.toLocalTime().toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s);
}

// Falls back to English when no language is set, so the request's language is not left blank.
QString chatRequestLanguage()
{
    const auto language = LanguageStore::currentLanguage();
    return language.isEmpty() ? u"en"_s : language;
}

QByteArray ChatService::streamingBody(const QString &sessionId, const QString &message, const QString &userId,
                                      const QString &communicationMode, const QDateTime &timestamp,
                                      const std::optional<QString> &imageBase64)
{
    // The members are gathered in a list because a QJsonObject would sort them by key.
    QList<QPair<QString, QJsonValue>> members{
        {u"session_id"_s, sessionId},
        {u"message"_s, message},
        {u"user_id"_s, userId},
        {u"language"_s, chatRequestLanguage()},
        {u"communication_mode"_s, communicationMode},
        {u"timestamp"_s, chatTimestampText(timestamp)},
        {u"stream"_s, true},
    };
    // Without a picture the member is left out altogether, not sent as null.
    if (imageBase64)
        members.append({u"image"_s, *imageBase64});
    return orderedJsonObject(members);
}

// Fetches one new token after a 401 and keeps it in the service. If the screen closed meanwhile,
// the token is returned as it came, perhaps empty, and no member is touched; callers test their
// own guard before using it. With the screen still there, an empty token means the session is over
// and throws.
QCoro::Task<QString> ChatService::refreshAfterRefusal()
{
    // The service goes with its screen, which may close while a request is out.
    QPointer<QObject> alive(&_context);
    qCDebug(lcChatService) << "Token refused (401): refreshing it once";
    const auto fresh = co_await TokenProvider::instance().refresh();
    if (!alive)
        co_return fresh;
    if (fresh.isEmpty()) {
        qCWarning(lcChatService) << "Token refresh after a refusal failed: the session has expired";
        throw SessionExpiredError(kSessionExpiredMessage);
    }
    _refreshedToken = fresh;
    co_return fresh;
}

// Sends once and, if refused as unauthorized, once more with a fresh token. A second 401 is not
// refreshed again but returned like other responses. The token and the sender are taken by value,
// since both must outlast the waits and the sender may be needed twice. If the screen closes on
// the way, the first response is returned, and the caller has to test its own guard before acting
// on it.
QCoro::Task<HttpResponse> ChatService::sendRefreshingOnRefusal(QString token, SendWithToken send)
{
    QPointer<QObject> alive(&_context);
    // The lambda makes a new request at each call, because a coroutine that has run cannot be
    // started again.
    auto first = retryRequest([send, token] { return send(token); });
    auto response = co_await std::move(first);
    if (!alive)
        co_return response;
    // Only an unauthorized refusal is dealt with here. Other statuses go back untouched to the
    // caller, which knows which ones it accepts: a deletion takes 204 as well, for example.
    const auto refusal = ReplyMapper::fromResponse(response, {});
    if (!refusal || refusal->kind != ApiError::Kind::Unauthorized)
        co_return response;
    const auto fresh = co_await refreshAfterRefusal();
    if (!alive)
        co_return response;
    auto second = retryRequest([send, fresh] { return send(fresh); });
    co_return co_await std::move(second);
}

// Starts the stream on the caller's manager and hands the same pointer back. It is also returned
// when the screen closes midway, so getting it back does not prove that the stream is running. A
// failed start throws instead.
QCoro::Task<std::shared_ptr<ChatSSEManager>> ChatService::talkToTovanaStreaming(QString sessionId, QString token,
                                                                                QString userId, QString message,
                                                                                QString communicationMode,
                                                                                std::optional<QString> imageBase64,
                                                                                std::shared_ptr<ChatSSEManager> manager)
{
    QPointer<QObject> alive(&_context);
    try {
        // A refreshed token serves this request only.
        if (TokenProvider::instance().isExpired(token)) {
            token = co_await TokenProvider::instance().fetchRefreshed();
            if (!alive)
                co_return manager;
            if (token.isEmpty())
                throw SessionExpiredError(kSessionExpiredMessage);
        }

        // A failure to set the version is caught here and only logged, so the message is still
        // sent.
        try {
            co_await ApiEndpointManager::instance().setVersion(u"v3"_s);
            if (!alive)
                co_return manager;
        } catch (const std::exception &e) {
            qCWarning(lcChatService).noquote()
                << u"Failed to sync API version for streaming chat: %1"_s.arg(QString::fromUtf8(e.what()));
        }

        // Built once and used for both starts, so a repeated request carries the same timestamp as
        // the first.
        const auto body = streamingBody(sessionId, message, userId, communicationMode, Clock::instance().now(),
                                        imageBase64);
        const auto url = ApiConfig::urlFor(Endpoints::sendMessageStreaming());
        qCDebug(lcChatService).noquote() << u"🌊 SSE: POST %1"_s.arg(LogRedaction::url(url));
        if (LogRedaction::bodiesLogged())
            qCDebug(lcChatService).noquote() << u"🌊 SSE: Body %1"_s.arg(LogRedaction::body(body));

        // Set before the first start so that a 401 can be picked up below and answered with a
        // fresh token.
        manager->setHoldUnauthorizedStart(true);
        co_await manager->startStreaming(QString::fromUtf8(body), createHeaders(token), url.toString());
        if (!alive)
            co_return manager;
        if (manager->startRefusedUnauthorized()) {
            token = co_await refreshAfterRefusal();
            if (!alive)
                co_return manager;
            // This is the last attempt, so the hold comes off first: nothing after it asks about
            // an unauthorized start again.
            manager->setHoldUnauthorizedStart(false);
            co_await manager->startStreaming(QString::fromUtf8(body), createHeaders(token), url.toString());
            if (!alive)
                co_return manager;
        }
        raiseIfStartFailed(*manager);

        logRequest(u"POST"_s, u"talkToTovanaStreaming (SSE)"_s, QJsonDocument::fromJson(body).object());
        qCDebug(lcChatService) << "🟢 SSE: Connection established successfully";
        // The connection is in place at this point; the answer itself arrives later through the
        // manager.
        co_return manager;
    } catch (const SessionExpiredError &) {
        // Rethrown as it is, so the caller can tell an expired session from the failures that the
        // next handler turns into ApiServiceError.
        qCWarning(lcChatService) << "🔴 SSE: Failed to start streaming: the session has expired";
        throw;
    } catch (const std::exception &e) {
        qCWarning(lcChatService).noquote()
            << u"🔴 SSE: Failed to start streaming: %1"_s.arg(QString::fromUtf8(e.what()));
        throw ApiServiceError(getErrorMessage(e));
    }
}

// Turns the failure recorded in the manager into an exception, so that a failed start takes the
// same way out through the catch blocks as other errors. No recorded failure means nothing
// happens.
void ChatService::raiseIfStartFailed(const ChatSSEManager &manager)
{
    if (const auto &failure = manager.startError())
        throw std::runtime_error((u"Streaming failed: "_s + failure->text()).toStdString());
}

namespace {

// A deletion that leaves nothing to say answers 204.
constexpr StatusTable kDeleteAnswers{200, 204};

// Gives an empty string both when the member is missing and when it is not a string. Callers take
// the empty result as the sign to use their own text.
QString errorField(const QJsonObject &body)
{
    const auto value = body.value(u"error"_s);
    return value.isString() ? value.toString() : QString();
}

} // namespace

// Asks for one page of 10 entries, starting from the cursor if there is one; an empty cursor
// counts as none. A default-built model comes back when the screen closes during a wait, so that
// result says nothing about the conversation.
QCoro::Task<GetChatHistoryResponseModel> ChatService::getConversationThread(QPointer<QObject> context, QString token,
                                                                            std::optional<QString> cursor)
{
    QPointer<QObject> alive(&_context);
    try {
        const QString validToken = co_await _authenticationService.validateAndRefreshToken(context, token);
        if (!alive)
            co_return GetChatHistoryResponseModel{};
        if (validToken.isEmpty())
            throw std::runtime_error("Authentication failed");
        const auto userId = co_await Preferences::instance().getUserID();
        if (!alive)
            co_return GetChatHistoryResponseModel{};
        if (!userId || userId->isEmpty())
            throw std::runtime_error("Missing user id");

        QueryParams query;
        query.insert(u"user_id"_s, *userId);
        query.insert(u"page_size"_s, u"10"_s);
        if (cursor && !cursor->isEmpty())
            query.insert(u"cursor"_s, *cursor);

        // May run twice, once with each token, so it copies the query and takes the token as a
        // parameter. A lambda coroutine reads its captures from the lambda object, which therefore
        // has to live until the send has finished.
        const SendWithToken request = [this, query, alive](QString sendToken) -> QCoro::Task<HttpResponse> {
            QJsonObject logged;
            for (auto it = query.cbegin(); it != query.cend(); ++it)
                logged.insert(it.key(), it.value());
            logRequest(u"GET"_s, u"/getConversationThread"_s, logged);
            auto send = makeGetRequest(u"/getConversationThread"_s, sendToken, query);
            auto response = co_await std::move(send);
            // The service may be gone by the answer: nothing is logged for it then.
            if (alive)
                logResponse(u"getConversationThread"_s, response);
            co_return response;
        };
        auto attempt = sendRefreshingOnRefusal(validToken, request);
        const auto response = co_await std::move(attempt);
        if (!alive)
            co_return GetChatHistoryResponseModel{};

        // No refusal means that the status was accepted, and only then is the body read as a
        // history.
        const auto refusal = kOnlyOk.refusal(response.statusCode);
        if (!refusal)
            co_return GetChatHistoryResponseModel::fromJson(parseJsonResponse(response.text()));

        const auto body = parseJsonResponse(response.text());
        const auto error = errorField(body);
        // A conversation the backend does not find, or reports as not loaded, is no error for the
        // screen: it becomes an empty list with the status "empty". The message is set only if the
        // body holds an error text, so it otherwise stays as the model has it by default.
        if (*refusal == ApiError::Kind::NotFound
            || ReplyMapper::reasonOf(*refusal, error) == ApiError::Reason::ConversationNotLoaded) {
            GetChatHistoryResponseModel empty;
            if (body.value(u"error"_s).isString())
                empty.message = error;
            empty.messages = QList<ChatItems>();
            empty.status = u"empty"_s;
            co_return empty;
        }
        // The backend's own text comes first; a 500 without one gives "Error 500".
        throw std::runtime_error((error.isEmpty() ? u"Error %1"_s.arg(response.statusCode) : error).toStdString());
    } catch (const SessionExpiredError &) {
        detach(handleAuthError(context), lcChatService()); // not awaited, as after a failed refresh of an expired token
        throw;
    } catch (const std::exception &e) {
        throw ApiServiceError(getErrorMessage(e));
    }
}

// An empty message id is left out just like an unset one. The timestamp is tested for presence,
// not for value, so a time of 0 is still sent.
QJsonObject ChatService::saveStateBody(const QString &userId, const QString &sessionId, bool isAssistant, bool saved,
                                       const std::optional<QString> &messageId, const std::optional<double> &timestamp)
{
    QJsonObject body{{u"user_id"_s, userId},
                     {u"session_id"_s, sessionId},
                     {u"message_type"_s, isAssistant ? u"assistant"_s : u"user"_s},
                     {u"saved"_s, saved}};
    if (messageId && !messageId->isEmpty())
        body.insert(u"message_id"_s, *messageId);
    if (timestamp)
        body.insert(u"timestamp"_s, *timestamp);
    return body;
}

QCoro::Task<> ChatService::updateMessageSaveState(QPointer<QObject> context, bool isAssistant,
                                                  std::optional<QString> messageId, bool saved, QString sessionId,
                                                  std::optional<double> timestamp, QString token)
{
    QPointer<QObject> alive(&_context);
    try {
        const QString validToken = co_await _authenticationService.validateAndRefreshToken(context, token);
        if (!alive)
            co_return;
        if (validToken.isEmpty())
            throw std::runtime_error("Authentication failed");
        const auto userId = co_await Preferences::instance().getUserID();
        if (!alive)
            co_return;
        if (!userId || userId->isEmpty())
            throw std::runtime_error("Missing user id");
        // The request needs an id or a time to point to the message. An empty id together with a
        // time passes, and the body then carries the time alone; with neither, this throws before
        // anything is sent.
        if ((!messageId || messageId->isEmpty()) && !timestamp)
            throw std::runtime_error("Message identifier is required to update bookmark state");

        const auto body = saveStateBody(*userId, sessionId, isAssistant, saved, messageId, timestamp);
        const SendWithToken request = [this, body, alive](QString sendToken) -> QCoro::Task<HttpResponse> {
            logRequest(u"POST"_s, u"/setMessageSaved"_s, body);
            auto send = makePostRequest(u"/setMessageSaved"_s, sendToken, body);
            auto response = co_await std::move(send);
            // The service may be gone by the answer: nothing is logged for it then.
            if (alive)
                logResponse(u"setMessageSaved"_s, response);
            co_return response;
        };
        auto attempt = sendRefreshingOnRefusal(validToken, request);
        const auto response = co_await std::move(attempt);
        if (!alive)
            co_return;
        // Success has nothing to return, so the body is read only after a refusal.
        if (kOnlyOk.accepts(response.statusCode))
            co_return;
        QString error;
        // The body of a refusal may not be JSON. The parse error is dropped so that error stays
        // empty and the general text below is used, instead of a message about the parsing.
        try {
            error = errorField(parseJsonResponse(response.text()));
        } catch (const std::exception &) {
        }
        throw std::runtime_error((error.isEmpty() ? u"Failed to update save state"_s : error).toStdString());
    } catch (const SessionExpiredError &) {
        detach(handleAuthError(context), lcChatService());
        throw;
    } catch (const std::exception &e) {
        throw ApiServiceError(getErrorMessage(e));
    }
}

QJsonObject ChatService::deleteBody(const QString &sessionId, double timestampSeconds,
                                    const std::optional<QString> &messageId, const QString &sender)
{
    // The backend reads the time as the decimal text of a double.
    auto timeText = QString::number(timestampSeconds, 'f', 6);
    // Six decimals are written first, then the zeros at the end go: 12.500000 becomes 12.5. The
    // loop stops at the point, so the zero in 120.000000 survives; that leaves "120.", which the
    // next step completes to "120.0".
    while (timeText.endsWith(u'0'))
        timeText.chop(1);
    if (timeText.endsWith(u'.'))
        timeText.append(u'0');
    QJsonObject body{{u"session_id"_s, sessionId}, {u"timestamp"_s, timeText}};
    if (messageId && !messageId->isEmpty())
        body.insert(u"message_id"_s, *messageId);
    // Like the message id, an empty sender is left out, not sent as a blank.
    if (!sender.isEmpty())
        body.insert(u"sender"_s, sender);
    return body;
}

// Returns true once the backend has accepted the deletion and throws if it refuses. False comes
// back only when the screen closed during a wait, so it does not mean that the message is still
// there.
QCoro::Task<bool> ChatService::deleteMessage(std::optional<QString> messageId, QString sender, QString sessionId,
                                             QString token, double timestampSeconds)
{
    QPointer<QObject> alive(&_context);
    try {
        // The expiry is checked up front, which spares a request bound to be refused. A token that
        // is refused despite this check still gets its one refresh in sendRefreshingOnRefusal.
        if (TokenProvider::instance().isExpired(token)) {
            token = co_await TokenProvider::instance().fetchRefreshed();
            if (!alive)
                co_return false;
            if (token.isEmpty())
                throw std::runtime_error("Failed to refresh authentication token");
        }
        const auto body = deleteBody(sessionId, timestampSeconds, messageId, sender);
        const SendWithToken request = [this, body, alive](QString sendToken) -> QCoro::Task<HttpResponse> {
            logRequest(u"DELETE"_s, u"deleteMessage"_s, body);
            auto send = makeDeleteRequest(u"deleteMessage"_s, sendToken, body);
            auto response = co_await std::move(send);
            // The service may be gone by the answer: nothing is logged for it then.
            if (alive)
                logResponse(u"deleteMessage"_s, response);
            co_return response;
        };
        auto attempt = sendRefreshingOnRefusal(token, request);
        const auto response = co_await std::move(attempt);
        if (!alive)
            co_return false;
        // The status decides before the body is looked at, because a 204 has no body to parse.
        if (kDeleteAnswers.accepts(response.statusCode))
            co_return true;
        QString error;
        // As with the save state, an unreadable body leaves error empty, and the status number
        // then serves as the text.
        try {
            error = errorField(parseJsonResponse(response.text()));
        } catch (const std::exception &) {
        }
        throw std::runtime_error((error.isEmpty() ? u"Error %1"_s.arg(response.statusCode) : error).toStdString());
    } catch (const SessionExpiredError &) {
        throw;
    } catch (const std::exception &e) {
        throw ApiServiceError(getErrorMessage(e));
    }
}

} // namespace tovana
