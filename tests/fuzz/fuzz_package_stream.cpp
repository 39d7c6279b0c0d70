// The chat package's answer stream over a real loopback connection: the
// server answers with a fixed head and the input as the body, then closes.
// The first byte picks the status (200 or 500), the rest is the body.
#include "fuzz_support.h"

#include "chatpackage/data/chat_sse_client.h"

#include <QJsonValue>

namespace {

using namespace tovana;
using namespace tovana::chatpackage;

fuzz::CannedHttpServer &server()
{
    static auto *instance = new fuzz::CannedHttpServer;
    return *instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::setUp();
    if (size < 1)
        return 0;
    const QByteArray status = (data[0] & 1) ? QByteArrayLiteral("500 Internal Server Error")
                                            : QByteArrayLiteral("200 OK");
    server().setResponse("HTTP/1.1 " + status + "\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n"
                         + fuzz::bytesOf(data + 1, size - 1));

    const ChatSSEClient client(server().origin(), QStringLiteral("token"));
    bool ended = false;
    int events = 0;
    auto subscription = client
                            .stream({{QStringLiteral("message"), QJsonValue(QStringLiteral("hi"))}},
                                    QStringLiteral("/chat/stream"))
                            .listen([&](const StreamEvent &) { ++events; }, [&](std::exception_ptr) { ended = true; },
                                    [&] { ended = true; });
    fuzz::runUntil([&] { return ended; }, 3000);
    if (!ended)
        fuzz::clock().advance(ChatSSEClient::kSilenceLimitMs);
    subscription.cancel();
    fuzz::clock().settle();
    return 0;
}
