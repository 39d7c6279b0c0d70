#pragma once

#include "chat_sse_manager.h"

#include "foundation/api_base_service.h"
#include "foundation/authentication_service.h"

#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace tovana {

// The signed-in person's chat client: posts one message to the streaming
// endpoint and hands back the manager of the streamed answer.
class ChatService : public ApiBaseService
{
public:
    // Returns once the stream is open (or a failed start has been reported
    // to onError). Raises ApiServiceError with the user-facing text when the
    // token cannot be refreshed or the start fails in any other way,
    // including a failure raised by onError.
    QCoro::Task<std::shared_ptr<ChatSSEManager>> talkToTovanaStreaming(QString sessionId, QString token,
                                                                      QString userId, QString message,
                                                                      QString communicationMode,
                                                                      std::optional<QString> imageBase64,
                                                                      ChatSSEManager::Callbacks callbacks);

    // The JSON body of a message, keys in wire order; timestamp is local time.
    [[nodiscard]] static QByteArray streamingBody(const QString &sessionId, const QString &message,
                                                  const QString &userId, const QString &communicationMode,
                                                  const QDateTime &timestamp,
                                                  const std::optional<QString> &imageBase64);

private:
    AuthenticationService _authenticationService;
};

// The ISO-8601 local form of the streaming bodies: no zone designator,
// milliseconds always.
[[nodiscard]] QString chatTimestampText(const QDateTime &time);
// The request language of chat bodies, "en" when none is set.
[[nodiscard]] QString chatRequestLanguage();

} // namespace tovana
