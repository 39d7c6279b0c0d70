/*
 * Declares access to the chat backend as an interface with one HTTP implementation, so that the
 * repository can work against the interface alone.
 */
#pragma once

#include "chat_sse_client.h"
#include "message_dto.h"
#include "session_remote_data_source.h"

#include "domain/stream_event.h"

#include "core/event_stream.h"

#include <QCoroTask>
#include <QList>
#include <QString>

namespace tovana::chatpackage {

class ChatRemoteDataSource
{
public:
    virtual ~ChatRemoteDataSource() = default;
    // Raises on any failure (transport, status, body).
    virtual QCoro::Task<QList<MessageDTO>> getChatHistory(QString sessionId) = 0;
    virtual core::EventStream<StreamEvent> sendMessageStreaming(QString message, QString sessionId, QString userId) = 0;
};

class ChatRemoteDataSourceImpl : public ChatRemoteDataSource
{
public:
    static inline const QString kStreamEndpoint = QStringLiteral("/talkToTovana/stream/v2");

    ChatRemoteDataSourceImpl(QString baseUrl, TokenSource tokenSource);
    QCoro::Task<QList<MessageDTO>> getChatHistory(QString sessionId) override;
    // The request goes out on listen(), not here; a refused or broken connection arrives as an
    // error event followed by the stream's end.
    core::EventStream<StreamEvent> sendMessageStreaming(QString message, QString sessionId, QString userId) override;

    [[nodiscard]] const QString &baseUrl() const { return _baseUrl; }

private:
    QString _baseUrl;
    // May be empty, in which case requests are made with an empty token.
    TokenSource _tokenSource;
};

} // namespace tovana::chatpackage
