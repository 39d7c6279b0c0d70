// The chat answer stream: the server-sent-events reader fed the body in
// pieces of varying size (so lines, CR LF pairs and UTF-8 sequences break
// across reads), its text handed to the stream manager that holds thinking
// text apart and cuts speech chunks, then the end, a broken connection or
// the silence limit.
//
// The first byte steers the run: bits 0-1 pick the ending, bits 2-7 the
// largest piece; the rest is the response body.
#include "fuzz_support.h"

#include "chat/chat_sse_manager.h"
#include "chat/sse_client.h"

#include <QNetworkReply>
#include <QPointer>

#include <algorithm>
#include <cstring>

namespace {

using namespace tovana;

// A reply whose body arrives when the target pushes it.
class PushedReply : public QNetworkReply
{
public:
    PushedReply()
    {
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, 200);
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    void push(const QByteArray &bytes)
    {
        _pending += bytes;
        Q_EMIT readyRead();
    }
    void end(bool broken)
    {
        if (broken)
            setError(QNetworkReply::RemoteHostClosedError, QStringLiteral("closed"));
        setFinished(true);
        Q_EMIT finished();
    }
    void abort() override {}
    qint64 bytesAvailable() const override { return _pending.size() + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = std::min<qint64>(maxSize, _pending.size());
        std::memcpy(data, _pending.constData(), size_t(n));
        _pending.remove(0, n);
        return n;
    }

private:
    QByteArray _pending;
};

class PushedClient : public SSEClient
{
public:
    using SSEClient::openStream;
    using SSEClient::SSEClient;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tovana::fuzz::setUp();
    if (size < 1)
        return 0;
    const unsigned ending = data[0] & 3;
    const qsizetype largestPiece = (data[0] >> 2) + 1;
    const QByteArray body = tovana::fuzz::bytesOf(data + 1, size - 1);

    bool reported = false;
    auto manager = ChatSSEManager::create();
    QObject::connect(manager.get(), &ChatSSEManager::completed, manager.get(), [&] { reported = true; });
    QObject::connect(manager.get(), &ChatSSEManager::failed, manager.get(), [&] { reported = true; });

    // The client deletes the reply once it closes.
    QPointer<PushedReply> reply = new PushedReply;
    auto *client = new PushedClient(
        QStringLiteral("http://127.0.0.1/stream"), {}, [&](const QString &piece) { manager->handleText(piece); },
        [&](const StreamError &error) { manager->handleError(error); }, [&] { manager->handleDone(); },
        [](const QJsonObject &) {});
    client->openStream(reply.data());
    tovana::fuzz::clock().settle();

    // Each piece is read as it is pushed: the client listens to readyRead directly.
    qsizetype at = 0;
    qsizetype piece = 1;
    while (reply && at < body.size() && !client->isClosed()) {
        reply->push(body.mid(at, piece));
        at += piece;
        piece = piece % largestPiece + 1;
    }
    if (reply && (ending == 0 || ending == 1))
        reply->end(ending == 1);
    tovana::fuzz::clock().settle();
    // The pauses between speech chunks at the end, else the silence limit first.
    auto &clock = tovana::fuzz::clock();
    for (int step = 0; step < 20 && !reported; ++step)
        clock.advance(ChatSSEManager::kChunkPauseMs);
    if (!reported)
        clock.advance(SSEClient::kInactivityTimeoutMs);
    for (int step = 0; step < 20 && !reported; ++step)
        clock.advance(ChatSSEManager::kChunkPauseMs);

    delete client;
    delete reply;
    manager.reset();
    tovana::fuzz::clock().settle();
    return 0;
}
