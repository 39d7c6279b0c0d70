// Call media in real time: two relay meeting platforms with the GStreamer
// engine meet in one meeting through the stand-in's relay over loopback and
// exchange their test patterns and tones.
#include "meeting_relay.h"

#include "task_probe.h"

#include "platform/call_media_devices.h"
#include "platform/gst_call_media_engine.h"
#include "platform/relay_meeting_platform.h"

#include <QImage>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>

#include <chrono>
#include <thread>

using namespace tovana;
using namespace tovana::standin;
using namespace tovana::test;

namespace {

// Media is played in real time: waits are bounded, generous for a loaded CI.
constexpr int kLimitMs = 20'000;

template<typename T>
T await(QCoro::Task<T> task)
{
    TaskProbe<T> probe(std::move(task));
    [&] { QVERIFY(probe.wait()); }();
    if constexpr (!std::is_void_v<T>)
        return probe.result();
}

// The colour of a frame away from the name drawn in its middle.
QColor cornerColour(const QVideoFrame &frame)
{
    const QImage image = QVideoFrame(frame).toImage().convertToFormat(QImage::Format_RGB32);
    if (image.isNull())
        return {};
    qint64 r = 0, g = 0, b = 0, n = 0;
    for (int y = 2; y < 22; ++y) {
        for (int x = 2; x < 22; ++x) {
            const QRgb p = image.pixel(x, y);
            r += qRed(p);
            g += qGreen(p);
            b += qBlue(p);
            ++n;
        }
    }
    return QColor(int(r / n), int(g / n), int(b / n));
}

bool near(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) < 40 && qAbs(a.green() - b.green()) < 40 && qAbs(a.blue() - b.blue()) < 40;
}

// The colour an attendee's test pattern is filled with.
QColor patternColour(const QString &attendeeId)
{
    return callMediaPattern(attendeeId, QString(), QSize(320, 180)).pixelColor(4, 4);
}

// One attendee: the platform, its self-view and the view of the other.
struct Side
{
    std::unique_ptr<RelayMeetingPlatform> platform;
    QVideoSink self;
    QVideoSink far;
    int farFrames = 0;

    Side(const MeetingSeat &seat, const QUrl &relay, const QString &name, bool soundOnly = false)
    {
        auto engine = createCallMediaEngine();
        [&] { QVERIFY(engine); }();
        platform = std::make_unique<RelayMeetingPlatform>(true, std::move(engine));
        platform->setLocalVideo(name, QSize(320, 180));
        MeetingConfiguration c;
        c.meetingId = seat.meetingId;
        c.signalingUrl = relay.toString();
        c.attendeeId = seat.attendeeId;
        c.externalUserId = seat.externalUserId;
        c.joinToken = seat.joinToken;
        c.soundOnly = soundOnly;
        await(platform->configure(c));
        QObject::connect(&far, &QVideoSink::videoFrameChanged, &far, [this](const QVideoFrame &f) {
            if (f.isValid())
                ++farFrames;
        });
    }

    // Binds the far sink to the other's tile once the relay gave it one.
    bool watch(const QString &otherId)
    {
        if (!QTest::qWaitFor(
                [&] {
                    const auto other = platform->attendee(otherId);
                    return other && other->tile;
                },
                kLimitMs))
            return false;
        return platform->attachVideoSink(platform->attendee(otherId)->tile->tileId, false, &far);
    }

    [[nodiscard]] double farLevel(const QString &otherId) const
    {
        return platform->media()->receivedAudioLevel(otherId);
    }
};

bool framesKeepComing(Side &side, int count)
{
    const int from = side.farFrames;
    return QTest::qWaitFor([&] { return side.farFrames >= from + count; }, kLimitMs);
}

// Waits until no far frame came for `quietMs`: the frames already on their
// way when the sender stopped are let through first, however slowly this
// machine decodes them.
bool framesDrained(Side &side, int quietMs)
{
    const auto quiet = [&] {
        const int before = side.farFrames;
        QTest::qWait(quietMs);
        return side.farFrames == before;
    };
    return QTest::qWaitFor(quiet, kLimitMs);
}

} // namespace

class TestCallMedia : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!createCallMediaEngine())
            QSKIP("GStreamer's WebRTC elements are not installed");
    }

    void twoAttendeesSeeAndHearEachOther()
    {
        // libnice is reached in the process at run time, not linked: each
        // connection must still find its calls for the loopback candidates.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("libnice's calls not found")));
        MeetingTokenBook book;
        MeetingRelay relay(book);
        QVERIFY(relay.listen());
        const auto seatA = book.issue(QStringLiteral("m-1"), QStringLiteral("user-a"));
        // Attendee ids are random and each pattern's hue comes from its id: about
        // one pair in twelve shares a hue, so B sits down until the two differ.
        auto seatB = book.issue(QStringLiteral("m-1"), QStringLiteral("user-b"));
        while (near(patternColour(seatA.attendeeId), patternColour(seatB.attendeeId)))
            seatB = book.issue(QStringLiteral("m-1"), QStringLiteral("user-b"));
        Side a(seatA, relay.url(), QStringLiteral("Ada"));
        Side b(seatB, relay.url(), QStringLiteral("Bo"));
        QVERIFY(await(a.platform->join()));
        QVERIFY(await(b.platform->join()));

        // A join starts muted with the camera off: nothing to see or hear yet.
        QVERIFY(a.platform->localMuteState());
        QVERIFY(!a.platform->localVideoState());
        QTest::qWait(1500);
        QCOMPARE(a.farFrames, 0);
        QCOMPARE(a.farLevel(seatB.attendeeId), 0.0);

        QVERIFY(a.platform->attachVideoSink(0, true, &a.self));
        QVERIFY(b.platform->attachVideoSink(0, true, &b.self));
        for (Side *side : {&a, &b}) {
            await(side->platform->toggleLocalVideo());
            await(side->platform->toggleMute());
        }
        QVERIFY(a.watch(seatB.attendeeId));
        QVERIFY(b.watch(seatA.attendeeId));

        // Frames keep arriving (each pattern a still, sent once a second),
        // each in the other's colour.
        QVERIFY(framesKeepComing(a, 3));
        QVERIFY(framesKeepComing(b, 3));
        const QColor colourA = cornerColour(a.self.videoFrame());
        const QColor colourB = cornerColour(b.self.videoFrame());
        QVERIFY(!near(colourA, colourB));
        QVERIFY2(near(cornerColour(a.far.videoFrame()), colourB), qPrintable(cornerColour(a.far.videoFrame()).name()));
        QVERIFY2(near(cornerColour(b.far.videoFrame()), colourA), qPrintable(cornerColour(b.far.videoFrame()).name()));
        QCOMPARE(a.far.videoFrame().pixelFormat(), QVideoFrameFormat::Format_RGBX8888);
        QCOMPARE(a.far.videoFrame().size(), QSize(320, 180));

        // The tones arrive with energy.
        QVERIFY(QTest::qWaitFor([&] { return a.farLevel(seatB.attendeeId) > 0.02; }, kLimitMs));
        QVERIFY(QTest::qWaitFor([&] { return b.farLevel(seatA.attendeeId) > 0.02; }, kLimitMs));
        // The level is kept where the sound is decoded, not handed to this
        // thread packet by packet: it stays current while this thread is busy.
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        QVERIFY(a.farLevel(seatB.attendeeId) > 0.02);

        // Malformed signalling from inside the meeting is dropped; media goes on.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("dropped a malformed")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("dropped a candidate")));
        QVERIFY(b.platform->sendSignal(seatA.attendeeId, {{QStringLiteral("kind"), QStringLiteral("offer")},
                                                          {QStringLiteral("sdp"), QStringLiteral("v=banana")}}));
        QVERIFY(b.platform->sendSignal(seatA.attendeeId, {{QStringLiteral("kind"), QStringLiteral("candidate")},
                                                          {QStringLiteral("mlineIndex"), -4},
                                                          {QStringLiteral("candidate"), QStringLiteral("x")}}));
        QVERIFY(framesKeepComing(a, 3));

        // B's camera off: the tile is marked by the relay's state and the frames stop.
        await(b.platform->toggleLocalVideo());
        QVERIFY(QTest::qWaitFor([&] { return !a.platform->attendee(seatB.attendeeId)->videoOn; }, kLimitMs));
        QVERIFY(framesDrained(a, 1000)); // a still comes once a second
        const int stoppedAt = a.farFrames;
        QTest::qWait(1000);
        QCOMPARE(a.farFrames, stoppedAt);
        QVERIFY(!b.self.videoFrame().isValid());

        // On again: a new tile, the frames come back at once (a key frame is asked for).
        await(b.platform->toggleLocalVideo());
        QVERIFY(a.watch(seatB.attendeeId));
        QVERIFY(framesKeepComing(a, 3));
        QVERIFY(near(cornerColour(a.far.videoFrame()), colourB));

        // B mutes: A hears silence.
        await(b.platform->toggleMute());
        QVERIFY(QTest::qWaitFor([&] { return a.farLevel(seatB.attendeeId) < 0.001; }, kLimitMs));
        QTest::qWait(500);
        QVERIFY(a.farLevel(seatB.attendeeId) < 0.001);
        QVERIFY(b.farLevel(seatA.attendeeId) > 0.02);

        // B leaves: its media is gone from A, and B has nothing left open.
        await(b.platform->stop());
        QVERIFY(!b.platform->media()->isRunning());
        QVERIFY(QTest::qWaitFor([&] { return !a.platform->media()->hasPeer(seatB.attendeeId); }, kLimitMs));
        QCOMPARE(a.farLevel(seatB.attendeeId), 0.0);
    }

    // A voice meeting (a party's lobby): the tones go both ways, no picture
    // is made or comes, and a muted side sends nothing.
    void soundOnlyMeetingCarriesSoundAlone()
    {
        MeetingTokenBook book;
        MeetingRelay relay(book);
        QVERIFY(relay.listen());
        const auto seatA = book.issue(QStringLiteral("m-2"), QStringLiteral("user-a"));
        const auto seatB = book.issue(QStringLiteral("m-2"), QStringLiteral("user-b"));
        Side a(seatA, relay.url(), QStringLiteral("Ada"), true);
        Side b(seatB, relay.url(), QStringLiteral("Bo"), true);
        QVERIFY(await(a.platform->join()));
        QVERIFY(await(b.platform->join()));
        QVERIFY(a.platform->attachVideoSink(0, true, &a.self));
        for (Side *side : {&a, &b})
            await(side->platform->toggleLocalVideo());
        QVERIFY(!a.platform->localVideoState());
        await(b.platform->toggleMute());
        QVERIFY(QTest::qWaitFor([&] { return a.farLevel(seatB.attendeeId) > 0.02; }, kLimitMs));
        QVERIFY(!a.platform->attendee(seatB.attendeeId)->tile);
        QVERIFY(!a.self.videoFrame().isValid());
        QCOMPARE(a.farFrames, 0);

        await(b.platform->toggleMute());
        QVERIFY(QTest::qWaitFor([&] { return a.farLevel(seatB.attendeeId) < 0.001; }, kLimitMs));
        await(b.platform->toggleMute());
        QVERIFY(QTest::qWaitFor([&] { return a.farLevel(seatB.attendeeId) > 0.02; }, kLimitMs));
        await(a.platform->stop());
        await(b.platform->stop());
    }

    void theScriptedPartnerIsSeenAndHeard()
    {
        MeetingTokenBook book;
        book.setScriptedPartner(QStringLiteral("partner"));
        MeetingRelay relay(book);
        QVERIFY(relay.listen());
        relay.setScriptedPartners(true);
        relay.setScriptedPartnerMedia(true);
        Side a(book.issue(QStringLiteral("m-1"), QStringLiteral("user-a")), relay.url(), QStringLiteral("Ada"));
        QVERIFY(await(a.platform->join()));
        QTRY_COMPARE(a.platform->attendees().size(), 2);
        const QString partnerId = a.platform->attendees().at(1).attendeeId;
        QVERIFY(a.watch(partnerId));
        QVERIFY(framesKeepComing(a, 30));
        QCOMPARE(a.far.videoFrame().size(), QSize(640, 360));
        QCOMPARE(a.platform->attendee(partnerId)->tile->contentSize, QSize(640, 360));
        QVERIFY(QTest::qWaitFor([&] { return a.farLevel(partnerId) > 0.02; }, kLimitMs));
    }

    // A minimised window takes in none of the partner's picture, and the
    // partner, told so, stops sending it; the call is still heard. Restored,
    // the picture comes back at once.
    void aMinimisedWindowTakesInNoFarVideoYetHears()
    {
        MeetingTokenBook book;
        book.setScriptedPartner(QStringLiteral("partner"));
        MeetingRelay relay(book);
        QVERIFY(relay.listen());
        relay.setScriptedPartners(true);
        relay.setScriptedPartnerMedia(true);
        Side a(book.issue(QStringLiteral("m-1"), QStringLiteral("user-a")), relay.url(), QStringLiteral("Ada"));
        QVERIFY(await(a.platform->join()));
        QTRY_COMPARE(a.platform->attendees().size(), 2);
        const QString partnerId = a.platform->attendees().at(1).attendeeId;
        QVERIFY(a.watch(partnerId));
        QVERIFY(framesKeepComing(a, 30));
        a.platform->setWindowVisibility(QWindow::Minimized, false);
        QVERIFY(QTest::qWaitFor([&] { return a.farLevel(partnerId) > 0.02; }, kLimitMs));
        // Frames already on their way are let through.
        QVERIFY(framesDrained(a, 500));
        const int stoppedAt = a.farFrames;
        QTest::qWait(1000);
        QCOMPARE(a.farFrames, stoppedAt);
        QVERIFY(a.farLevel(partnerId) > 0.02);
        // Once the partner heard, none of its video packets arrive at all.
        const auto *engine = static_cast<const GstCallMediaEngine *>(a.platform->media());
        const auto quietHalfSecond = [&] {
            const quint64 before = engine->unseenVideoDropped(partnerId);
            QTest::qWait(500);
            return engine->unseenVideoDropped(partnerId) == before;
        };
        QVERIFY(QTest::qWaitFor(quietHalfSecond, kLimitMs));
        QVERIFY(a.farLevel(partnerId) > 0.02);

        a.platform->setWindowVisibility(QWindow::Windowed, true);
        QVERIFY(framesKeepComing(a, 30));
        QCOMPARE(a.far.videoFrame().size(), QSize(640, 360));
    }

    // The match preview: enters the meeting sending nothing, shows the
    // scripted partner's live pattern, and is gone again at once.
    void thePreviewShowsThePartnerAndLeaves()
    {
        MeetingTokenBook book;
        book.setScriptedPartner(QStringLiteral("partner"));
        MeetingRelay relay(book);
        QVERIFY(relay.listen());
        relay.setScriptedPartners(true);
        relay.setScriptedPartnerMedia(true);
        const auto seat = book.issue(QStringLiteral("m-1"), QStringLiteral("user-a"));
        auto engine = createCallMediaEngine();
        QVERIFY(engine);
        RelayMeetingPlatform platform(true, std::move(engine));
        MeetingConfiguration c;
        c.meetingId = seat.meetingId;
        c.signalingUrl = relay.url().toString();
        c.attendeeId = seat.attendeeId;
        c.externalUserId = seat.externalUserId;
        c.joinToken = seat.joinToken;
        QVideoSink sink;
        int frames = 0;
        connect(&sink, &QVideoSink::videoFrameChanged, &sink, [&](const QVideoFrame &f) {
            if (f.isValid())
                ++frames;
        });

        TaskProbe<bool> preview(platform.startReceiveOnlyPreview(c, &sink));
        QVERIFY(preview.wait(kLimitMs));
        QVERIFY(preview.result());
        QVERIFY(!platform.isMeetingActive());
        QVERIFY(QTest::qWaitFor([&] { return frames >= 30; }, kLimitMs));
        QCOMPARE(sink.videoFrame().size(), QSize(640, 360));
        // Nothing is sent: the relay still has the preview with camera off and muted.
        QVERIFY(!platform.localVideoState());
        QVERIFY(platform.localMuteState());

        // Leaving waits on nothing, neither the relay's answer nor a time-out:
        // it is over before the event loop turns again, however loaded the
        // machine is.
        TaskProbe<void> leaving(platform.stopReceiveOnlyPreview());
        QVERIFY(leaving.done());
        QVERIFY(!leaving.failed());
        QVERIFY(!platform.media()->isRunning());
        QVERIFY(platform.attendees().isEmpty());
        QVERIFY(!sink.videoFrame().isValid());
        const int stoppedAt = frames;
        QTest::qWait(500);
        QCOMPARE(frames, stoppedAt);

        // The meeting can be looked into again.
        TaskProbe<bool> again(platform.startReceiveOnlyPreview(c, &sink));
        QVERIFY(again.wait(kLimitMs));
        QVERIFY(again.result());
        await(platform.stopReceiveOnlyPreview());
    }
};

QTEST_MAIN(TestCallMedia)
#include "tst_call_media.moc"
