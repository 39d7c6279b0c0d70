/*
 * Simulates a two-person meeting by drawing each side's picture once and sliding a frame-sized
 * window across it on a timer. Tile ids tie the parts together: an attendee's tile names an image
 * in _patterns, and a sink attached under the same id gets that image's frames from the next tick
 * on. Attendee changes go out through _publish, which sends both entries whole. Switching video
 * back on hands out a new id, so a view has to attach its sink again.
 */
#include "pattern_meeting_platform.h"

#include <QPainter>
#include <QVideoFrame>

#include <cstring>

using namespace Qt::StringLiterals;

namespace tovana::test {

namespace {

constexpr QSize frameSize{640, 360};

// A band twice the frame's width, so a frame is a window sliding across it.
QImage pattern(QColor from, QColor to)
{
    // A new QImage is uninitialised, so the opaque gradient has to cover all of it. Its stops at
    // 0, 0.25, 0.5, 0.75 and 1 alternate from, to, from, to, from.
    QImage image(frameSize.width() * 2, frameSize.height(), QImage::Format_ARGB32);
    QPainter p(&image);
    QLinearGradient gradient(0, 0, image.width(), image.height());
    for (int i = 0; i <= 4; ++i)
        gradient.setColorAt(i / 4.0, i % 2 ? to : from);
    p.fillRect(image.rect(), gradient);
    p.setPen(QPen(QColor(255, 255, 255, 60), 6));
    for (int x = 0; x < image.width(); x += 80)
        p.drawEllipse(QPoint(x, frameSize.height() / 2), 60, 60);
    return image;
}

} // namespace

PatternMeetingPlatform::PatternMeetingPlatform(QObject *parent)
    : MeetingPlatform(parent)
{
    _local.attendeeId = u"local-attendee"_s;
    _local.externalUserId = u"you"_s;
    _local.muted = false;
    _local.videoOn = true;
    _local.tile = MeetingVideoTile{1, frameSize};
    _partner.attendeeId = u"partner-attendee"_s;
    _partner.externalUserId = u"partner"_s;
    _partner.muted = false;
    _partner.videoOn = true;
    _partner.tile = MeetingVideoTile{2, frameSize};
    _patterns.insert(1, pattern(QColor(0x2b, 0x3a, 0x67), QColor(0x49, 0x6a, 0x81)));
    _patterns.insert(2, pattern(QColor(0x8b, 0x15, 0x45), QColor(0xe0, 0x7a, 0x5f)));
    setLocalAttendeeId(_local.attendeeId);
    _publish();
    _timer.setInterval(33);
    connect(&_timer, &QTimer::timeout, this, [this] { _tick(); });
    _timer.start();
}

QCoro::Task<> PatternMeetingPlatform::configure(MeetingConfiguration)
{
    co_return;
}

QCoro::Task<bool> PatternMeetingPlatform::join()
{
    co_return true;
}

QCoro::Task<> PatternMeetingPlatform::stop()
{
    // Only the constructor starts the timer, so no frames follow a stop, while the sinks and
    // attendees stay as they are.
    _timer.stop();
    co_return;
}

QCoro::Task<> PatternMeetingPlatform::toggleLocalVideo()
{
    _local.videoOn = !_local.videoOn;
    if (_local.videoOn)
        _local.tile = MeetingVideoTile{_nextTile++, frameSize};
    else
        _local.tile.reset();
    // Image 1 stays in the map as the template: the first off and on gives tile 3 a copy of it,
    // before the list is published.
    if (_local.tile)
        _patterns.insert(_local.tile->tileId, _patterns.value(1));
    _publish();
    co_return;
}

QCoro::Task<> PatternMeetingPlatform::toggleMute()
{
    _local.muted = !_local.muted;
    _publish();
    co_return;
}

QCoro::Task<bool> PatternMeetingPlatform::sendDataMessage(QString)
{
    co_return true;
}

bool PatternMeetingPlatform::attachVideoSink(int tileId, bool, QVideoSink *sink)
{
    // Replaces an earlier sink for the same id. A null sink, or one destroyed later, leaves an
    // entry that _tick and attachedTiles pass over.
    _sinks.insert(tileId, sink);
    return true;
}

void PatternMeetingPlatform::flipMute()
{
    // A QCoro task starts at once and toggleMute has no suspension point, so the change is
    // published before the task is dropped here.
    auto done = toggleMute();
}

void PatternMeetingPlatform::flipVideo()
{
    auto done = toggleLocalVideo();
}

QList<int> PatternMeetingPlatform::attachedTiles() const
{
    QList<int> tiles;
    for (auto it = _sinks.cbegin(); it != _sinks.cend(); ++it) {
        if (it.value())
            tiles.append(it.key());
    }
    std::sort(tiles.begin(), tiles.end());
    return tiles;
}

void PatternMeetingPlatform::setPartnerVideo(bool on)
{
    _partner.videoOn = on;
    if (on)
        _partner.tile = MeetingVideoTile{_nextTile++, frameSize};
    else
        _partner.tile.reset();
    if (_partner.tile)
        _patterns.insert(_partner.tile->tileId, _patterns.value(2));
    _publish();
}

void PatternMeetingPlatform::_publish()
{
    publishAttendees({_local, _partner});
}

void PatternMeetingPlatform::_tick()
{
    ++_frame;
    for (auto it = _sinks.cbegin(); it != _sinks.cend(); ++it) {
        if (!it.value())
            continue;
        const auto &source = _patterns.value(it.key());
        if (source.isNull())
            continue;
        QVideoFrame frame(QVideoFrameFormat(frameSize, QVideoFrameFormat::Format_BGRA8888));
        if (!frame.map(QVideoFrame::WriteOnly))
            continue;
        // Moves 4 pixels a tick: tick 159 gives 636 and tick 160 wraps to 0. The window thus ends
        // at 1276 at most, inside the 1280-pixel band.
        const int offset = (_frame * 4) % frameSize.width();
        // Copied row by row because the frame's stride may be wider than 640 * 4 bytes.
        for (int y = 0; y < frameSize.height(); ++y)
            std::memcpy(frame.bits(0) + y * frame.bytesPerLine(0), source.constScanLine(y) + offset * 4,
                        size_t(frameSize.width()) * 4);
        frame.unmap();
        it.value()->setVideoFrame(frame);
        ++_framesSent;
    }
}

} // namespace tovana::test
