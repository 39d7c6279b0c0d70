// The messaging socket's frames, as the backend (or whoever holds the
// socket's other end) sends them: each line of the input is one text frame,
// pushed by the stand-in to a signed-in app's socket service. What the
// service publishes is then read as the conversation reads a message: its
// text through the structured-marker readers.
#include "fuzz_support.h"

#include "routes_direct_messages.h"
#include "test_backend.h"

#include "messages/chime_messaging_service.h"
#include "messages/dm_service.h"
#include "messages/screens/dm_inbox_rules.h"
#include "messages/screens/dm_thread_rules.h"
#include "messages/structured_message.h"
#include "platform/connectivity.h"
#include "task_probe.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>

namespace {

using namespace tovana;

constexpr int kMaxLines = 32;
const QString kEnd = QStringLiteral("fuzz-end");

// The stand-in, the demo person's socket and a conversation with the second
// person, made once.
struct Session
{
    Session()
    {
        Connectivity::setInstance(std::make_shared<FakeConnectivity>());
        QObject::connect(&socket, &ChimeMessagingService::messageReceived, &socket,
                         [this](const DMMessage &message) { received.append(message); });
        QObject::connect(&socket, &ChimeMessagingService::messageUpdated, &socket,
                         [this](const DMMessage &message) { received.append(message); });
    }

    template<typename T>
    std::optional<T> run(QCoro::Task<T> task)
    {
        test::TaskProbe<T> probe(std::move(task));
        fuzz::runUntil([&] { return probe.done(); }, 5000);
        if (!probe.done())
            return std::nullopt;
        return probe.result();
    }

    bool connect()
    {
        if (channelId.isEmpty()) {
            const auto channel = run(
                DMService::instance().getOrCreateDirectChannel(backend->second().userId, backend->demoToken()));
            if (!channel || !channel->isSuccess() || !channel->data())
                return false;
            channelId = channel->data()->channelId;
        }
        return socket.isConnected() || run(socket.connect(backend->demoToken())).value_or(false);
    }

    test::TestBackend backend;
    ChimeMessagingService socket{fuzz::clock(), DMService::instance()};
    QList<DMMessage> received;
    QString channelId;
};

Session &session()
{
    static auto *instance = new Session;
    return *instance;
}

// The partner's own message, sent after the input's frames: the stand-in
// pushes it behind them on the same socket, so once it is heard every frame
// before it has been read, whatever the service made of them.
bool endArrived(const QList<DMMessage> &received)
{
    return std::any_of(received.cbegin(), received.cend(),
                       [](const DMMessage &message) { return message.content == kEnd; });
}

void showMessage(const DMMessage &message)
{
    (void)StructuredMessage::kindOf(message.content);
    (void)StructuredMessage::image(message.content);
    (void)StructuredMessage::audio(message.content);
    (void)StructuredMessage::callEvent(message.content);
    (void)StructuredMessage::partyInvite(message.content);
    (void)StructuredMessage::clipRequest(message.content);
    (void)StructuredMessage::clipAnswerId(message.content);
    (void)DmInboxRules::previewText(message.content);
    (void)DmThreadRules::rowKind(message.content);
    try {
        (void)DMMessage::fromJson(message.toJson());
    } catch (const std::exception &) {
        // A record that refuses a field is the intended way to fail.
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::setUp();
    auto &s = session();
    if (!s.connect())
        return 0;
    s.received.clear();
    auto &server = s.backend->area<standin::DirectMessagesArea>()->socket();
    const auto person = s.backend->demo().userId;
    const auto lines = fuzz::bytesOf(data, size).split('\n');
    for (qsizetype i = 0; i < lines.size() && i < kMaxLines; ++i)
        server.pushTo(person, lines.at(i));
    (void)s.run(DMService::instance().sendMessage(s.channelId, kEnd, s.backend->secondToken()));
    fuzz::runUntil([&] { return endArrived(s.received) || !s.socket.isConnected(); });
    for (const auto &message : std::as_const(s.received))
        showMessage(message);
    return 0;
}
