#include "meeting_tile_source.h"

#include "platform/meeting_platform.h"

namespace tovana {

QObject *MeetingTileSource::platform() const
{
    return _platform.data();
}

void MeetingTileSource::setPlatform(QObject *platform)
{
    auto *meeting = qobject_cast<MeetingPlatform *>(platform);
    if (_platform == meeting)
        return;
    disconnect(_attendeesConnection);
    _platform = meeting;
    if (meeting)
        _attendeesConnection = connect(meeting, &MeetingPlatform::attendeesChanged, this, [this] { _refresh(); });
    Q_EMIT platformChanged();
    _scheduleRefresh();
}

void MeetingTileSource::setIsLocal(bool isLocal)
{
    if (_isLocal == isLocal)
        return;
    _isLocal = isLocal;
    Q_EMIT isLocalChanged();
    _scheduleRefresh();
}

void MeetingTileSource::setAttendeeId(const QString &attendeeId)
{
    if (_attendeeId == attendeeId)
        return;
    _attendeeId = attendeeId;
    Q_EMIT attendeeIdChanged();
    _scheduleRefresh();
}

void MeetingTileSource::setRemoteIndex(int remoteIndex)
{
    if (_remoteIndex == remoteIndex)
        return;
    _remoteIndex = remoteIndex;
    Q_EMIT remoteIndexChanged();
    _scheduleRefresh();
}

void MeetingTileSource::setVideoSink(QVideoSink *sink)
{
    if (_sink == sink)
        return;
    _sink = sink;
    Q_EMIT videoSinkChanged();
    _bindSink();
}

// A new tile, or a swap, sets the entry one property at a time; a tile that
// chose in between could take another tile's attendee for a moment, and
// with one sink per attendee that tile would be left without frames. So a
// tile chooses once, after the whole entry has arrived.
void MeetingTileSource::_scheduleRefresh()
{
    if (_refreshQueued)
        return;
    _refreshQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            _refreshQueued = false;
            _refresh();
        },
        Qt::QueuedConnection);
}

void MeetingTileSource::_refresh()
{
    const QList<MeetingAttendee> none;
    const auto &attendees = _platform ? _platform->attendees() : none;
    const QString localId = _platform ? _platform->localAttendeeId() : QString();
    auto choice = callview::chooseTile(attendees, localId, _isLocal, _attendeeId, _remoteIndex);
    const bool same = _built && choice.tileId == _choice.tileId && choice.videoOn == _choice.videoOn;
    if (same) {
        // Size and ids may still move; the surface stays. What a tile without
        // video says may change too (the own attendee arriving with the
        // camera off, a partner who left): the words follow, no surface moves.
        _choice.contentSize = choice.contentSize;
        _choice.attendeeId = choice.attendeeId;
        if (choice.placeholder != _choice.placeholder) {
            _choice.placeholder = choice.placeholder;
            Q_EMIT tileChanged();
        }
        return;
    }
    _choice = std::move(choice);
    _built = true;
    ++_rebuilds;
    _bindSink();
    Q_EMIT tileChanged();
}

void MeetingTileSource::_bindSink()
{
    if (!_platform || !_sink || !_choice.tileId)
        return;
    _platform->attachVideoSink(*_choice.tileId, _isLocal, _sink);
}

} // namespace tovana
