/*
 * Plays in-memory audio through QMediaPlayer and offers its signal-driven work as coroutines. The
 * back end's signals publish the state to listeners and emit wake(), on which waitUntil() looks at
 * its condition again; setAudioSource() and play() start something on the player and then wait
 * this way. Errors arrive by signal too, are kept in _error and are turned into exceptions by the
 * waiting method. release() deletes the player but not this object, so the other methods test
 * _player before using it, and those that wait also guard against the object's own end.
 */
#include "qt_audio_player.h"

#include "clock.h"
#include "condition_wait.h"

#include <QAudioOutput>
#include <QLoggingCategory>
#include <QMediaPlayer>
#include <QPointer>
#include <QUrl>

#include <QCoroSignal>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace tovana {

Q_LOGGING_CATEGORY(lcQtAudioPlayer, "tovana.platform.audio")

namespace {
constexpr qint64 kLoadLimitMs = 10000;
constexpr qint64 kStartLimitMs = 5000;
} // namespace

QtAudioPlayer::QtAudioPlayer(QObject *parent)
    : _player(new QMediaPlayer(this))
    , _output(new QAudioOutput(this))
{
    setParent(parent);
    _player->setAudioOutput(_output);
    connect(_player, &QMediaPlayer::playbackStateChanged, this, [this] {
        if (_player->playbackState() == QMediaPlayer::PlayingState)
            startPositionUpdates();
        else
            stopPositionUpdates();
        if (_player->playbackState() == QMediaPlayer::StoppedState) {
            // At the end the back end stops first and reports the end right
            // after: published at once, the stop would read as "ready and
            // stopped", which listeners take for a source waiting to play.
            const quint64 published = _published;
            // Example: the stop is seen with _published at 4. If the end of the media is published
            // before this queued call runs, the count is 5 and the call does nothing; if it is
            // still 4, the stop was a plain one and is published now.
            QMetaObject::invokeMethod(
                this,
                [this, published] {
                    if (_published == published)
                        publishState();
                },
                Qt::QueuedConnection);
        } else {
            publishState();
        }
        Q_EMIT wake();
    });
    connect(_player, &QMediaPlayer::mediaStatusChanged, this, [this] {
        publishState();
        Q_EMIT wake();
    });
    connect(_player, &QMediaPlayer::durationChanged, this, &QtAudioPlayer::wake);
    connect(_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString &text) {
        // Stored before wake(), because the waiters test _error when they are woken. The text is
        // never left empty, since an empty _error means that there was no error.
        _error = text.isEmpty() ? u"media error"_s : text;
        qCWarning(lcQtAudioPlayer).noquote() << u"Player error: "_s + _error;
        Q_EMIT wake();
    });
}

// The decoder goes first, while the media player is whole: torn down inside
// the media player's destructor, its pad callbacks reach a half-destroyed
// player. The media player goes before the buffer it reads.
QtAudioPlayer::~QtAudioPlayer()
{
    stopPositionUpdates();
    if (_player) {
        // Cut off first, so that stop() below does not run the state handlers on an object that is
        // being destroyed.
        _player->disconnect(this);
        _player->stop();
        _player->setSourceDevice(nullptr);
        delete _player;
    }
}

QCoro::Task<bool> QtAudioPlayer::waitUntil(std::function<bool()> done, qint64 limitMs)
{
    // An error ends the wait as well; the caller reads it.
    QPointer<QtAudioPlayer> self(this);
    co_await waitForCondition(
        this, &QtAudioPlayer::wake, [this, done] { return !_error.isEmpty() || done(); }, limitMs);
    // The condition is tested afresh, so a timeout or an error gives false unless done() holds by
    // then. The check of self comes first because done() reads members of the player.
    co_return self &&done();
}

QCoro::Task<std::optional<qint64>> QtAudioPlayer::setAudioSource(std::shared_ptr<StreamAudioSource> source)
{
    QPointer<QtAudioPlayer> self(this);
    if (!_player)
        throw std::runtime_error("player released");
    // An error left from an earlier source would end the wait below at once.
    _error.clear();
    _player->stop();
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(source ? source->readAll() : QByteArray());
    buffer->open(QIODevice::ReadOnly);
    // Without an address the media back end never starts loading a stream
    // (it stays at "no media"); any name will do, the format is found from
    // the bytes.
    _player->setSourceDevice(buffer.get(), QUrl(u"memory:audio"_s));
    // The previous buffer is freed here, only after the player has been given the new one; the
    // player holds a bare pointer to the device it reads.
    _buffer = std::move(buffer);

    const bool loaded = co_await waitUntil(
        [this] {
            const auto status = _player->mediaStatus();
            return status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia;
        },
        kLoadLimitMs);
    if (!self)
        throw std::runtime_error("player released");
    if (!loaded || _player->mediaStatus() == QMediaPlayer::InvalidMedia)
        throw std::runtime_error(
            ("Source error: " + (_error.isEmpty() ? u"audio could not be loaded"_s : _error)).toStdString());
    // The duration may follow the loaded status by a moment.
    if (_player->duration() <= 0)
        co_await waitUntil([this] { return _player->duration() > 0; }, 500);
    if (!self)
        throw std::runtime_error("player released");
    // A duration that is still unknown after the extra 500 ms comes back as nullopt and does not
    // fail the load.
    co_return durationMs();
}

QCoro::Task<> QtAudioPlayer::play()
{
    QPointer<QtAudioPlayer> self(this);
    if (!_player)
        throw std::runtime_error("player released");
    if (playing())
        co_return;
    _error.clear();
    _player->play();
    const bool started = co_await waitUntil([this] { return _player->playbackState() == QMediaPlayer::PlayingState; },
                                            kStartLimitMs);
    if (!self)
        throw std::runtime_error("player released");
    // Only a reported error throws. When the 5000 ms run out without one, the call returns
    // normally, so a return does not prove that sound has started; playing() tells.
    if (!started && !_error.isEmpty())
        throw std::runtime_error(("Playback error: " + _error).toStdString());
}

void QtAudioPlayer::seek(qint64 to)
{
    if (!_player)
        return;
    // Negative targets are raised to the start: seek(-200) goes to 0.
    _player->setPosition(std::max<qint64>(0, to));
    // Sent at once because positions are polled only while playing; a seek during a pause would
    // otherwise go unheard.
    Q_EMIT positionChanged(positionMs());
}

QCoro::Task<> QtAudioPlayer::pause()
{
    if (_player)
        _player->pause();
    co_return;
}

QCoro::Task<> QtAudioPlayer::stop()
{
    if (_player)
        _player->stop();
    co_return;
}

void QtAudioPlayer::setVolume(double volume)
{
    _output->setVolume(float(volume));
}

QCoro::Task<> QtAudioPlayer::release()
{
    stopPositionUpdates();
    if (_player) {
        _player->stop();
        // The deletion below is deferred while the buffer goes at the end of this call, so the
        // player has to let go of the buffer first.
        _player->setSourceDevice(nullptr);
        _player->deleteLater();
        // From here on the object reads as idle, at position 0 and without a duration, and play()
        // and setAudioSource() throw. The output lives on, so the volume can still be read and
        // set.
        _player = nullptr;
    }
    _buffer.reset();
    co_return;
}

bool QtAudioPlayer::playing() const
{
    return _player && _player->playbackState() == QMediaPlayer::PlayingState;
}

AudioPlayer::ProcessingState QtAudioPlayer::processingState() const
{
    if (!_player)
        return ProcessingState::Idle;
    switch (_player->mediaStatus()) {
    case QMediaPlayer::LoadingMedia:
        return ProcessingState::Loading;
    case QMediaPlayer::StalledMedia:
    case QMediaPlayer::BufferingMedia:
        return ProcessingState::Buffering;
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::BufferedMedia:
        return ProcessingState::Ready;
    case QMediaPlayer::EndOfMedia:
        return ProcessingState::Completed;
    // No media and invalid media both end up here; a failed load shows as Idle, with the reason in
    // the exception from setAudioSource().
    default:
        return ProcessingState::Idle;
    }
}

qint64 QtAudioPlayer::positionMs() const
{
    return _player ? _player->position() : 0;
}

std::optional<qint64> QtAudioPlayer::durationMs() const
{
    // The back end gives 0 while it does not know the length, so 0 is reported as unknown, not as
    // an empty clip.
    if (!_player || _player->duration() <= 0)
        return std::nullopt;
    return _player->duration();
}

double QtAudioPlayer::volume() const
{
    return _output->volume();
}

void QtAudioPlayer::publishState()
{
    // Counted before the signal goes out; a deferred stop compares this number to see whether a
    // newer state was published.
    ++_published;
    Q_EMIT stateChanged(state());
}

} // namespace tovana
