// The meeting relay's messages, both ways; each line of the input is one
// text message. A hostile relay admits the app's relay client and sends it
// the lines (rosters, data, signals in any shape); then an attendee of the
// stand-in's relay sends the same lines, and another app client reads what
// the relay forwards.
#include "fuzz_support.h"

#include "meeting_relay.h"
#include "task_probe.h"

#include "platform/relay_meeting_platform.h"

#include <QJsonDocument>
#include <QWebSocket>
#include <QWebSocketServer>

#include <memory>

namespace {

using namespace tovana;

// Sends the input's lines over loopback WebSockets in two rounds: first a bare server pushes them
// at a RelayMeetingPlatform, then a raw socket joined as "a" sends them through
// standin::MeetingRelay to a platform joined as "b". In both rounds a data message with the
// payload kEnd follows the lines; a socket delivers messages in order, so its arrival means the
// lines before it have been read. Each wait is also bounded by runUntil's default of 2000 ms.
// Nothing the client ends up with is compared with an expected value; it is only read.
constexpr int kMaxLines = 32;
const QString kEnd = QStringLiteral("fuzz-end");

QString endMessage()
{
    return QStringLiteral(R"({"type":"data","from":"x","payload":"%1"})").arg(kEnd);
}

// Admits attendee X with the token "t-X", so that the input can name the
// attendees it signals to.
class FixedAdmission final : public standin::MeetingAdmission
{
public:
    // The meeting id is ignored: "b" with "t-b" is admitted as "user-b", while "b" with "t-a" gets
    // nullopt.
    [[nodiscard]] std::optional<QString> admit(const QString &, const QString &attendeeId,
                                               const QString &token) const override
    {
        if (token != QStringLiteral("t-") + attendeeId)
            return std::nullopt;
        return QStringLiteral("user-") + attendeeId;
    }
};

standin::MeetingSeat seatOf(const QString &attendeeId)
{
    return {QStringLiteral("m"), attendeeId, QStringLiteral("user-") + attendeeId, QStringLiteral("t-") + attendeeId};
}

bool joinWith(RelayMeetingPlatform &platform, const QUrl &url, const standin::MeetingSeat &seat)
{
    MeetingConfiguration configuration;
    configuration.meetingId = seat.meetingId;
    configuration.signalingUrl = url.toString();
    configuration.attendeeId = seat.attendeeId;
    configuration.externalUserId = seat.externalUserId;
    configuration.joinToken = seat.joinToken;
    test::TaskProbe<void> configured(platform.configure(configuration));
    test::TaskProbe<bool> joined(platform.join());
    fuzz::runUntil([&] { return joined.done(); });
    // A join still running after the wait counts as refused; the result is read only from one that
    // ended without failing.
    return joined.done() && !joined.failed() && joined.result();
}

// Reads what the app keeps of the meeting, as the call screen would.
void look(const RelayMeetingPlatform &platform)
{
    for (const auto &attendee : platform.attendees()) {
        (void)attendee.entryTimeMs;
        if (attendee.tile)
            (void)attendee.tile->contentSize.isValid();
    }
}

void fromAHostileRelay(const QList<QByteArray> &lines)
{
    QWebSocketServer server(QStringLiteral("fuzz relay"), QWebSocketServer::NonSecureMode);
    if (!server.listen(QHostAddress::LocalHost))
        return;
    QObject::connect(&server, &QWebSocketServer::newConnection, &server, [&server, &lines] {
        while (auto *socket = server.nextPendingConnection()) {
            socket->setParent(&server);
            QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [socket, &lines](const QString &) {
                // Only the client's first message sets off the batch; without the mark each later
                // message would send all the lines again.
                if (socket->property("answered").toBool())
                    return;
                socket->setProperty("answered", true);
                socket->sendTextMessage(QStringLiteral(R"({"type":"joined"})"));
                for (const auto &line : lines)
                    socket->sendTextMessage(QString::fromUtf8(line));
                socket->sendTextMessage(endMessage());
            });
        }
    });
    RelayMeetingPlatform platform(true);
    bool ended = false;
    // Connected before the join, because the server sends the lines and the end marker right
    // behind "joined", so they can arrive while joinWith() is still turning the event loop.
    QObject::connect(&platform, &MeetingPlatform::messageReceived, &platform,
                     [&](const MeetingDataMessage &message) { ended = ended || message.payload == kEnd; });
    QUrl url;
    url.setScheme(QStringLiteral("ws"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(server.serverPort());
    if (!joinWith(platform, url, seatOf(QStringLiteral("me"))))
        return;
    // A line may make the client leave the meeting, after which the marker would never be
    // reported.
    fuzz::runUntil([&] { return ended || !platform.isMeetingActive(); });
    look(platform);
    test::TaskProbe<void> stopped(platform.stop());
}

void toTheStandinRelay(const QList<QByteArray> &lines)
{
    FixedAdmission admission;
    standin::MeetingRelay relay(admission);
    if (!relay.listen())
        return;
    RelayMeetingPlatform b(true);
    // The reader joins first, so it is already in the meeting when "a" sends its first line.
    if (!joinWith(b, relay.url(), seatOf(QStringLiteral("b"))))
        return;
    bool ended = false;
    QObject::connect(&b, &MeetingPlatform::messageReceived, &b,
                     [&](const MeetingDataMessage &message) { ended = ended || message.payload == kEnd; });

    QWebSocket a;
    a.open(relay.url());
    fuzz::runUntil([&] { return a.state() == QAbstractSocket::ConnectedState; });
    a.sendTextMessage(QStringLiteral(R"({"type":"join","meetingId":"m","attendeeId":"a","token":"t-a"})"));
    // Two ids mean that "a" has been admitted beside "b"; only then are its lines sent as an
    // attendee's.
    fuzz::runUntil([&] { return relay.rosterIds(QStringLiteral("m")).size() == 2; });
    for (const auto &line : lines)
        a.sendTextMessage(QString::fromUtf8(line));
    a.sendTextMessage(QStringLiteral(R"({"type":"data","payload":"%1"})").arg(kEnd));
    // The relay may drop "a" over one of its lines, and then the marker is not forwarded.
    fuzz::runUntil([&] { return ended || a.state() != QAbstractSocket::ConnectedState; });
    look(b);
    test::TaskProbe<void> stopped(b.stop());
    a.abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tovana::fuzz::setUp();
    auto lines = tovana::fuzz::bytesOf(data, size).split('\n');
    // Only a longer list is cut, since resize() would pad a shorter one with empty lines. An empty
    // input still gives one empty line.
    if (lines.size() > kMaxLines)
        lines.resize(kMaxLines);
    fromAHostileRelay(lines);
    toTheStandinRelay(lines);
    // With 0 ms the deadline has already passed, so the event loop is not turned and only
    // ManualClock::settle() runs.
    tovana::fuzz::processEventsFor(0);
    return 0;
}
