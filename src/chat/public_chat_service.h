#pragma once

#include "chat_sse_manager.h"

#include "foundation/api_base_service.h"

#include <QString>

#include <QCoroTask>

#include <memory>

namespace tovana {

// The guest's chat client: the public streaming endpoint, no authorisation.
class PublicChatService : public ApiBaseService
{
public:
    QCoro::Task<std::shared_ptr<ChatSSEManager>> talkToTovanaPublicStreaming(QString sessionId, QString message,
                                                                             std::shared_ptr<ChatSSEManager> manager);

    [[nodiscard]] static QByteArray streamingBody(const QString &sessionId, const QString &message);
};

} // namespace tovana
