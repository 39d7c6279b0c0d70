// Call media over loopback at 640x360 and 30 fps: an attendee with its
// camera on is in the meeting; the bench times a second attendee's join to
// its first frame of the first, then counts the frames received over 10 s.
// Aim: about 1 s to the first frame, about 30 fps.
#include "meeting_relay.h"

#include "platform/relay_meeting_platform.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QVideoFrame>
#include <QVideoSink>

#include <cstdio>
#include <optional>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::standin;

namespace {

// Times a join and counts received frames between two attendees of one relayed meeting, all in
// this process. main joins the first attendee and turns its camera on, then starts the clock,
// joins the second, attaches a sink to the first one's tile and waits for a valid frame before
// counting for ten seconds. spinUntil keeps Qt's events going during each wait, and run builds on
// it to wait for a coroutine from ordinary code.
template<typename Pred>
bool spinUntil(Pred pred, qint64 limitMs)
{
    QElapsedTimer limit;
    limit.start();
    while (!pred()) {
        if (limit.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

bool run(QCoro::Task<bool> task)
{
    // Empty means not finished yet, which keeps a task's own false apart from one still running;
    // after 15 s without a result run returns false too.
    std::optional<bool> result;
    auto wrapper = [&]() -> QCoro::Task<> { result = co_await std::move(task); };
    auto started = wrapper();
    spinUntil([&] { return result.has_value(); }, 15'000);
    return result.value_or(false);
}

std::unique_ptr<RelayMeetingPlatform> attendee(const MeetingSeat &seat, const QUrl &relay)
{
    auto platform = std::make_unique<RelayMeetingPlatform>(true, createCallMediaEngine());
    platform->setLocalVideo(seat.externalUserId, QSize(640, 360));
    MeetingConfiguration c;
    c.meetingId = seat.meetingId;
    c.signalingUrl = relay.toString();
    c.attendeeId = seat.attendeeId;
    c.externalUserId = seat.externalUserId;
    c.joinToken = seat.joinToken;
    auto *p = platform.get();
    // The lambda lives until run returns, so its captures stay valid across the co_await.
    run([p, c]() -> QCoro::Task<bool> {
        co_await p->configure(c);
        co_return true;
    }());
    return platform;
}

} // namespace

int main(int argc, char *argv[])
{
    // Must come before QGuiApplication, which picks its platform when constructed; a value already
    // set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QLoggingCategory::setFilterRules(u"tovana.*.debug=false\ntovana.*.info=false"_s);
    if (!createCallMediaEngine()) {
        std::printf("call media is not available here\n");
        return 1;
    }
    MeetingTokenBook book;
    MeetingRelay relay(book);
    relay.listen();
    const auto seatA = book.issue(u"m-bench"_s, u"Ada"_s);
    const auto seatB = book.issue(u"m-bench"_s, u"Bo"_s);

    auto a = attendee(seatA, relay.url());
    if (!run(a->join()))
        return 1;
    // Done before the second attendee exists, so the camera's start is not part of its join time.
    run([&]() -> QCoro::Task<bool> {
        co_await a->toggleLocalVideo();
        co_return true;
    }());

    auto b = attendee(seatB, relay.url());
    QVideoSink sink;
    int frames = 0;
    QObject::connect(&sink, &QVideoSink::videoFrameChanged, &sink, [&](const QVideoFrame &f) {
        if (f.isValid())
            ++frames;
    });
    QElapsedTimer sinceJoin;
    sinceJoin.start();
    if (!run(b->join()))
        return 1;
    // The condition also acts: the sink is attached only once the tile exists, and the first
    // success ends the polling.
    const bool tiled = spinUntil(
        [&] {
            const auto far = b->attendee(seatA.attendeeId);
            return far && far->tile && b->attachVideoSink(far->tile->tileId, false, &sink);
        },
        10'000);
    if (!tiled || !spinUntil([&] { return frames > 0; }, 20'000)) {
        std::printf("no remote frame within 20 s\n");
        return 1;
    }
    const qint64 firstFrameMs = sinceJoin.elapsed();

    const int from = frames;
    QElapsedTimer window;
    window.start();
    // A condition that never holds turns spinUntil into a plain 10 s wait with events running.
    spinUntil([] { return false; }, 10'000);
    // Divides by the time really elapsed: 300 frames in 10,005 ms print as 30.0.
    const double fps = double(frames - from) * 1000.0 / double(window.elapsed());
    std::printf("join to first remote frame: %lld ms\n", static_cast<long long>(firstFrameMs));
    std::printf("received frame rate at 640x360 over 10 s: %.1f fps\n", fps);
    return 0;
}
