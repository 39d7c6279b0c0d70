#pragma once

#include "sse_client.h"

#include <QCoroTask>

namespace tovana {

// The stream client of a chat answer: POSTs a JSON body and reads the
// server-sent events of the response.
class SSEClientWithBody : public SSEClient
{
    Q_OBJECT
public:
    SSEClientWithBody(QString url, HttpHeaders headers, QString body, DataHandler onData, ErrorHandler onError,
                      DoneHandler onDone, PhaseHandler onPhase = {}, QObject *parent = nullptr);
    ~SSEClientWithBody() override;

    // Completes once the body is being read, or once a failed start has been
    // reported to onError, kept in startError() and the client closed.
    QCoro::Task<> connect();

    [[nodiscard]] const QString &body() const { return _body; }
    // The status of the response head; 0 until it has arrived.
    [[nodiscard]] int responseStatus() const { return _responseStatus; }

Q_SIGNALS:
    // The status line arrived, the request failed, or the owner closed us.
    void headSettled();

private:
    // The head signal goes out once: the awaiting side is resumed through a
    // queued call, and a second queued call would reach a finished wait.
    void settleHead();

    QString _body;
    int _responseStatus = 0;
    bool _destroying = false;
    bool _headSignalled = false;
};

} // namespace tovana
