#include "chat_service.h"

#include "foundation/api_config.h"
#include "foundation/api_endpoint_manager.h"
#include "foundation/endpoints.h"
#include "foundation/language_store.h"
#include "foundation/log_redaction.h"
#include "foundation/ordered_json.h"
#include "platform/clock.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcChatService, "tovana.chat.service")

using namespace Qt::StringLiterals;

namespace tovana {

QString chatTimestampText(const QDateTime &time)
{
    return time.toLocalTime().toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s);
}

QString chatRequestLanguage()
{
    const auto language = LanguageStore::currentLanguage();
    return language.isEmpty() ? u"en"_s : language;
}

QByteArray ChatService::streamingBody(const QString &sessionId, const QString &message, const QString &userId,
                                      const QString &communicationMode, const QDateTime &timestamp,
                                      const std::optional<QString> &imageBase64)
{
    QList<QPair<QString, QJsonValue>> members{
        {u"session_id"_s, sessionId},
        {u"message"_s, message},
        {u"user_id"_s, userId},
        {u"language"_s, chatRequestLanguage()},
        {u"communication_mode"_s, communicationMode},
        {u"timestamp"_s, chatTimestampText(timestamp)},
        {u"stream"_s, true},
    };
    if (imageBase64)
        members.append({u"image"_s, *imageBase64});
    return orderedJsonObject(members);
}

QCoro::Task<std::shared_ptr<ChatSSEManager>> ChatService::talkToTovanaStreaming(
    QString sessionId, QString token, QString userId, QString message, QString communicationMode,
    std::optional<QString> imageBase64, ChatSSEManager::Callbacks callbacks)
{
    try {
        // A refreshed token serves this request only.
        if (_authenticationService.isTokenExpired(token)) {
            token = co_await _authenticationService.createNewToken();
            if (token.isEmpty())
                throw std::runtime_error("Failed to refresh authentication token");
        }

        try {
            co_await ApiEndpointManager::instance().setVersion(u"v3"_s);
        } catch (const std::exception &e) {
            qCWarning(lcChatService).noquote() << u"Failed to sync API version for streaming chat: %1"_s.arg(
                QString::fromUtf8(e.what()));
        }

        auto manager = ChatSSEManager::create(std::move(callbacks));
        const auto body = streamingBody(sessionId, message, userId, communicationMode, Clock::instance().now(),
                                        imageBase64);
        const auto url = ApiConfig::urlFor(Endpoints::sendMessageStreaming());
        qCDebug(lcChatService).noquote() << u"🌊 SSE: POST %1"_s.arg(LogRedaction::url(url));
        if (LogRedaction::bodiesLogged())
            qCDebug(lcChatService).noquote() << u"🌊 SSE: Body %1"_s.arg(LogRedaction::body(body));

        const auto headers = createHeaders(token);
        co_await manager->startStreaming(QString::fromUtf8(body), headers, url.toString());

        logRequest(u"POST"_s, u"talkToTovanaStreaming (SSE)"_s, QJsonDocument::fromJson(body).object());
        qCDebug(lcChatService) << "🟢 SSE: Connection established successfully";
        co_return manager;
    } catch (const std::exception &e) {
        qCWarning(lcChatService).noquote() << u"🔴 SSE: Failed to start streaming: %1"_s.arg(
            QString::fromUtf8(e.what()));
        throw ApiServiceError(getErrorMessage(e));
    }
}

} // namespace tovana
