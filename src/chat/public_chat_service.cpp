/*
 * Opens the guest's streaming chat request over server-sent events. talkToTovanaPublicStreaming
 * builds the body with streamingBody, starts the caller's manager on the public endpoint and
 * returns that same manager once the start has been checked.
 */
#include "public_chat_service.h"

#include "chat_service.h"

#include "foundation/api_config.h"
#include "foundation/log_redaction.h"
#include "foundation/ordered_json.h"

#include <QJsonDocument>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPublicChat, "tovana.chat.public")

using namespace Qt::StringLiterals;

namespace tovana {

QByteArray PublicChatService::streamingBody(const QString &sessionId, const QString &message)
{
    return orderedJsonObject({
        {u"sessionId"_s, sessionId},
        {u"message"_s, message},
        {u"language"_s, chatRequestLanguage()},
        {u"stream"_s, true},
    });
}

QCoro::Task<std::shared_ptr<ChatSSEManager>> PublicChatService::talkToTovanaPublicStreaming(
    QString sessionId, QString message, std::shared_ptr<ChatSSEManager> manager)
{
    try {
        const auto body = streamingBody(sessionId, message);
        const auto url = ApiConfig::urlFor(u"/talkToTovanaPublic/stream"_s);
        qCDebug(lcPublicChat).noquote() << u"[PublicChat] 🌊 SSE: POST %1"_s.arg(LogRedaction::url(url));
        if (LogRedaction::bodiesLogged())
            qCDebug(lcPublicChat).noquote() << u"[PublicChat] 🌊 SSE: Body %1"_s.arg(LogRedaction::body(body));

        // A failed start is looked for on the manager after the wait, and raiseIfStartFailed has
        // to run before the success log so that the failure reaches the catch below.
        co_await manager->startStreaming(QString::fromUtf8(body), createHeaders(), url.toString());
        ChatService::raiseIfStartFailed(*manager);

        logRequest(u"POST"_s, u"talkToTovanaPublicStreaming (SSE)"_s, QJsonDocument::fromJson(body).object());
        qCDebug(lcPublicChat) << "[PublicChat] 🟢 SSE: Connection established successfully";
        co_return manager;
    } catch (const std::exception &e) {
        qCWarning(lcPublicChat).noquote()
            << u"[PublicChat] 🔴 SSE: Failed to start streaming: %1"_s.arg(QString::fromUtf8(e.what()));
        // Whatever std::exception was thrown above, the caller sees an ApiServiceError carrying
        // the text from getErrorMessage; the original text goes to the log.
        throw ApiServiceError(getErrorMessage(e));
    }
}

} // namespace tovana
