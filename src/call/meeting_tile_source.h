#pragma once

#include "call_view_geometry.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QVideoSink>
#include <QtQml/qqmlregistration.h>

namespace tovana {

class MeetingPlatform;

// One real-meeting tile's view of the meeting: which attendee it follows,
// whether that attendee's video can be drawn, and the sink its frames go to.
// It tells the view only when the tile id or the video flag changes, so a
// busy attendee list never rebuilds a video surface.
class MeetingTileSource : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *platform READ platform WRITE setPlatform NOTIFY platformChanged)
    Q_PROPERTY(bool isLocal READ isLocal WRITE setIsLocal NOTIFY isLocalChanged)
    Q_PROPERTY(QString attendeeId READ attendeeId WRITE setAttendeeId NOTIFY attendeeIdChanged)
    Q_PROPERTY(int remoteIndex READ remoteIndex WRITE setRemoteIndex NOTIFY remoteIndexChanged)
    Q_PROPERTY(QVideoSink *videoSink READ videoSink WRITE setVideoSink NOTIFY videoSinkChanged)
    Q_PROPERTY(int tileId READ tileId NOTIFY tileChanged)
    Q_PROPERTY(bool hasVideo READ hasVideo NOTIFY tileChanged)
    Q_PROPERTY(bool videoOn READ videoOn NOTIFY tileChanged)
    Q_PROPERTY(qreal aspectRatio READ aspectRatio NOTIFY tileChanged)
    Q_PROPERTY(QString placeholderText READ placeholderText NOTIFY tileChanged)
    Q_PROPERTY(QString placeholderIcon READ placeholderIcon NOTIFY tileChanged)
    Q_PROPERTY(QString chosenAttendeeId READ chosenAttendeeId NOTIFY tileChanged)
    Q_PROPERTY(int rebuilds READ rebuilds NOTIFY tileChanged)

public:
    using QObject::QObject;

    [[nodiscard]] QObject *platform() const;
    void setPlatform(QObject *platform);
    [[nodiscard]] bool isLocal() const { return _isLocal; }
    void setIsLocal(bool isLocal);
    [[nodiscard]] QString attendeeId() const { return _attendeeId; }
    void setAttendeeId(const QString &attendeeId);
    [[nodiscard]] int remoteIndex() const { return _remoteIndex; }
    void setRemoteIndex(int remoteIndex);
    [[nodiscard]] QVideoSink *videoSink() const { return _sink; }
    void setVideoSink(QVideoSink *sink);

    [[nodiscard]] int tileId() const { return _choice.tileId.value_or(-1); }
    [[nodiscard]] bool hasVideo() const { return _choice.tileId.has_value(); }
    [[nodiscard]] bool videoOn() const { return _choice.videoOn; }
    [[nodiscard]] qreal aspectRatio() const { return callview::contentRatio(_choice.contentSize); }
    [[nodiscard]] QString placeholderText() const { return callview::placeholderText(_choice.placeholder); }
    [[nodiscard]] QString placeholderIcon() const { return callview::placeholderIcon(_choice.placeholder); }
    [[nodiscard]] QString chosenAttendeeId() const { return _choice.attendeeId; }
    // How often the tile's content changed: the measure of the rule above.
    [[nodiscard]] int rebuilds() const { return _rebuilds; }

Q_SIGNALS:
    void platformChanged();
    void isLocalChanged();
    void attendeeIdChanged();
    void remoteIndexChanged();
    void videoSinkChanged();
    void tileChanged();

private:
    void _scheduleRefresh();
    void _refresh();
    void _bindSink();

    QPointer<MeetingPlatform> _platform;
    bool _isLocal = false;
    QString _attendeeId;
    int _remoteIndex = 0;
    QPointer<QVideoSink> _sink;
    callview::TileChoice _choice;
    bool _built = false;
    bool _refreshQueued = false;
    int _rebuilds = 0;
    QMetaObject::Connection _attendeesConnection;
};

} // namespace tovana
