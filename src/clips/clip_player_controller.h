#pragma once

#include "clips/clip_models.h"
#include "foundation/app_services.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

#include <QVideoSink>

namespace tovana {

class VideoPlayer;

// The full-screen player of one session clip: the video loops once ready,
// a tap shows and hides the controls, and the start and end of playing go
// to product analytics (the end with the watch time and a completion rate
// that passes 1 with every loop, capped at 10). The desktop has no
// orientation to lock.
class ClipPlayerController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tovana::AppServices *services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    // The clip as the backend sends it (a ClipItem's JSON form).
    Q_PROPERTY(QVariantMap clip READ clipJson WRITE setClip NOTIFY clipChanged)
    Q_PROPERTY(bool initialized READ initialized NOTIFY stateChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY stateChanged)
    Q_PROPERTY(bool showControls READ showControls NOTIFY showControlsChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY playingChanged)
    Q_PROPERTY(QString caption READ caption NOTIFY clipChanged)
    Q_PROPERTY(QString categoryChip READ categoryChip NOTIFY clipChanged)
    Q_PROPERTY(QString durationLabel READ durationLabel NOTIFY clipChanged)
    Q_PROPERTY(QString thumbnail READ thumbnail NOTIFY clipChanged)

public:
    explicit ClipPlayerController(QObject *parent = nullptr);
    ~ClipPlayerController() override;

    [[nodiscard]] AppServices *services() const { return _services; }
    void setServices(AppServices *services);
    [[nodiscard]] QVariantMap clipJson() const { return _clipJson; }
    void setClip(const QVariantMap &clip);
    void setClipItem(const ClipItem &clip);

    [[nodiscard]] bool initialized() const { return _initialized; }
    [[nodiscard]] bool hasError() const { return _hasError; }
    [[nodiscard]] bool showControls() const { return _showControls; }
    [[nodiscard]] bool isPlaying() const;
    [[nodiscard]] QString caption() const { return _clip.captionText; }
    [[nodiscard]] QString categoryChip() const { return u'#' + _clip.category; }
    [[nodiscard]] QString durationLabel() const;
    [[nodiscard]] QString thumbnail() const;
    [[nodiscard]] VideoPlayer *player() const { return _controller.get(); }

    // The page opened: the player is made and prepared.
    Q_INVOKABLE void open();
    // The page goes: the end of playing is reported and the player released.
    Q_INVOKABLE void close();
    Q_INVOKABLE void toggleControls();
    Q_INVOKABLE void togglePlayPause();
    Q_INVOKABLE void bindSurface(QVideoSink *sink);

Q_SIGNALS:
    void servicesChanged();
    void clipChanged();
    void stateChanged();
    void showControlsChanged();
    void playingChanged();

private:
    void _initVideo();
    void _onPrepared();
    void _onFailed(const QString &error);
    void _trackPlayCompletion();

    QPointer<AppServices> _services;
    QVariantMap _clipJson;
    ClipItem _clip;
    std::unique_ptr<VideoPlayer> _controller;
    QPointer<QVideoSink> _sink;
    bool _initialized = false;
    bool _hasError = false;
    bool _showControls = true;
    bool _open = false;
    std::optional<qint64> _playStartedAtMs;
};

} // namespace tovana
