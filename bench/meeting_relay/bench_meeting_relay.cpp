// The meeting relay's message round trip (a chat line to the scripted peer
// and its answer back) and roster latency (a peer joins or leaves until the
// app's relay client holds the new roster), over loopback. Aim: median
// under 5 ms.
#include "meeting_relay.h"

#include "platform/relay_meeting_platform.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::standin;

namespace {

constexpr int kRoundTrips = 1000;
constexpr int kRosterChanges = 400;

// Takes the values by copy so that the sort leaves the caller's order alone. The rank is rounded
// to the nearest index: for 1000 values, p 0.99 gives 0.99 * 999 + 0.5 = 989.51, so index 989. An
// empty list gives 0.
double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

// Runs the event loop until pred holds; false after 2 s.
template<typename Pred>
bool spinUntil(Pred pred)
{
    QElapsedTimer limit;
    limit.start();
    while (!pred()) {
        if (limit.elapsed() > 2000)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// Lets main wait for a coroutine without being one: the wrapper stores the task's value while
// spinUntil keeps the event loop turning. On a timeout the caller gets T{}, so a join that takes
// over 2 s reads as false, the same as a refused one.
template<typename T>
T run(QCoro::Task<T> task)
{
    std::optional<T> result;
    auto wrapper = [&]() -> QCoro::Task<> { result = co_await std::move(task); };
    auto started = wrapper();
    spinUntil([&] { return result.has_value(); });
    return result.value_or(T{});
}

void print(const char *what, const std::vector<double> &ms)
{
    std::printf("%-22s n=%zu  median %.3f ms  p99 %.3f ms\n", what, ms.size(), percentile(ms, 0.5),
                percentile(ms, 0.99));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(u"tovana.*.debug=false\ntovana.*.info=false"_s);

    MeetingTokenBook book;
    MeetingRelay relay(book);
    if (!relay.listen()) {
        std::fprintf(stderr, "cannot listen on loopback\n");
        return 1;
    }
    const auto seat = book.issue(u"bench"_s, u"user-bench"_s);
    RelayMeetingPlatform client(true);
    MeetingConfiguration configuration;
    configuration.meetingId = seat.meetingId;
    configuration.signalingUrl = relay.url().toString();
    configuration.attendeeId = seat.attendeeId;
    configuration.externalUserId = seat.externalUserId;
    configuration.joinToken = seat.joinToken;
    // run keeps its result in a std::optional, which cannot hold void, hence the lambda that
    // returns a bool. The lambda is a temporary that lives until the end of this statement, so its
    // captures stay valid while run waits.
    run([&]() -> QCoro::Task<bool> {
        co_await client.configure(configuration);
        co_return true;
    }());
    if (!run(client.join())) {
        std::fprintf(stderr, "the relay refused the join\n");
        return 1;
    }

    auto *peer = relay.addScriptedPeer(u"bench"_s, u"partner"_s);
    peer->join();
    // The roster counts the client itself, so 2 means the peer has arrived.
    spinUntil([&] { return client.attendees().size() == 2; });

    int answers = 0;
    // Counts messages without matching them to a line, which is why the loop below has one line in
    // flight at a time.
    QObject::connect(&client, &MeetingPlatform::messageReceived, &app, [&] { ++answers; });
    std::vector<double> roundTrips;
    roundTrips.reserve(kRoundTrips);
    QElapsedTimer timer;
    for (int i = 0; i < kRoundTrips; ++i) {
        const QJsonObject envelope{
            {u"type"_s, u"chat"_s}, {u"data"_s, QJsonObject{{u"text"_s, u"line %1"_s.arg(i)}}}, {u"timestamp"_s, i}};
        // Read before sending, because the answer may already come in while run is turning the
        // event loop for the send.
        const int before = answers;
        timer.start();
        run(client.sendDataMessage(QString::fromUtf8(QJsonDocument(envelope).toJson(QJsonDocument::Compact))));
        if (!spinUntil([&] { return answers > before; })) {
            std::fprintf(stderr, "no answer to line %d\n", i);
            return 1;
        }
        roundTrips.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }

    std::vector<double> rosters;
    rosters.reserve(kRosterChanges);
    for (int i = 0; i < kRosterChanges; ++i) {
        // The peer is in the meeting at the start, so even steps leave (roster of 1) and odd steps
        // join (roster of 2). Joins and leaves share one list of times.
        const bool joining = i % 2 == 1;
        const auto expected = joining ? 2 : 1;
        timer.start();
        if (joining)
            peer->join();
        else
            peer->leave();
        if (!spinUntil([&] { return client.attendees().size() == expected; })) {
            std::fprintf(stderr, "the roster did not arrive\n");
            return 1;
        }
        rosters.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }

    print("message round trip", roundTrips);
    print("roster latency", rosters);
    // Stops the client while the relay is still there to talk to; both are locals of main.
    run([&]() -> QCoro::Task<bool> {
        co_await client.stop();
        co_return true;
    }());
    return 0;
}
