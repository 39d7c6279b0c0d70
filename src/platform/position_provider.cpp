/*
 * Turns Qt Positioning's signals into an awaitable position, and gives tests a fake whose answers
 * they release by hand. In the real provider both the access check and the position request go
 * through source(), which makes the Qt source lazily. A request funnels the source's update or
 * error into one finished() signal, awaits it, then returns coordinates or throws PositionError.
 * An access refusal met on the way is kept in _accessRefused, which is how a later checkAccess()
 * learns of it.
 */
#include "position_provider.h"

#ifdef TOVANA_HAVE_POSITIONING
#include <QGeoPositionInfoSource>
#endif
#include <QLoggingCategory>

#include <QCoroSignal>

namespace tovana {

Q_LOGGING_CATEGORY(lcPosition, "tovana.platform.position")

namespace {
// Waits for the source's one answer, whichever signal brings it.
class PositionRequestWaiter : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void finished();
};
} // namespace

QtPositionProvider::QtPositionProvider(QObject *parent)
    : PositionProvider(parent)
{
}

QtPositionProvider::~QtPositionProvider() = default;

QObject *QtPositionProvider::source()
{
#ifdef TOVANA_HAVE_POSITIONING
    if (!_triedSource) {
        // Set before the attempt, so a machine without a source is asked and logged once; later
        // calls return the null _source.
        _triedSource = true;
        _source = QGeoPositionInfoSource::createDefaultSource(this);
        if (_source == nullptr)
            qCDebug(lcPosition) << "no position source on this machine";
    }
#endif
    return _source;
}

PositionProvider::Access QtPositionProvider::checkAccess()
{
    if (source() == nullptr)
        return Access::Unavailable;
    // Set only by a position request that ended in AccessError, so Granted below means no more
    // than that a source exists and has not refused so far.
    if (_accessRefused)
        return Access::DeniedForever;
    // Without a permission API the source is tried; its answer tells.
    return Access::Granted;
}

QCoro::Task<PositionProvider::Access> QtPositionProvider::requestAccess()
{
    _asked = true;
    co_return checkAccess();
}

QCoro::Task<GeoPosition> QtPositionProvider::currentPosition()
{
    QPointer<QtPositionProvider> self(this);
#ifdef TOVANA_HAVE_POSITIONING
    auto *positions = qobject_cast<QGeoPositionInfoSource *>(source());
    if (positions == nullptr)
        throw PositionError("no position source");
    positions->setPreferredPositioningMethods(QGeoPositionInfoSource::AllPositioningMethods);
    PositionRequestWaiter waiter;
    QGeoPositionInfo info;
    bool failed = false;
    QGeoPositionInfoSource::Error failure = QGeoPositionInfoSource::NoError;
    // The waiter is the context object of both connections: they end with this coroutine's frame,
    // so a late signal cannot write into locals that are gone.
    connect(positions, &QGeoPositionInfoSource::positionUpdated, &waiter, [&](const QGeoPositionInfo &update) {
        info = update;
        Q_EMIT waiter.finished();
    });
    connect(positions, &QGeoPositionInfoSource::errorOccurred, &waiter, [&](QGeoPositionInfoSource::Error error) {
        failed = true;
        failure = error;
        Q_EMIT waiter.finished();
    });
    positions->requestUpdate(15000);
    co_await qCoro(&waiter, &PositionRequestWaiter::finished);
    if (!self)
        throw PositionError("the position source is gone");
    if (failed) {
        // Only a refusal is remembered. After a timeout or another failure checkAccess() still
        // says Granted, and a new request may succeed.
        if (failure == QGeoPositionInfoSource::AccessError)
            _accessRefused = true;
        throw PositionError(failure == QGeoPositionInfoSource::AccessError          ? "access refused"
                            : failure == QGeoPositionInfoSource::UpdateTimeoutError ? "no fix in time"
                                                                                    : "position source failed");
    }
    if (!info.isValid())
        throw PositionError("no valid position");
    co_return GeoPosition{info.coordinate().latitude(), info.coordinate().longitude()};
#else
    throw PositionError("this build has no positioning");
    co_return GeoPosition{};
#endif
}

QCoro::Task<PositionProvider::Access> FakePositionProvider::requestAccess()
{
    ++requests;
    access = accessAfterAsking;
    co_return access;
}

QCoro::Task<GeoPosition> FakePositionProvider::currentPosition()
{
    ++positionRequests;
    // Only an answer given after this point counts. A request that starts at generation 2 waits
    // until givePosition() or failPosition() makes it 3, even if a position from earlier is still
    // held.
    const int generation = _generation;
    while (generation == _generation)
        co_await qCoro(this, &FakePositionProvider::settled);
    if (!_position)
        throw PositionError(_failure.toStdString());
    co_return *_position;
}

void FakePositionProvider::givePosition(double latitude, double longitude)
{
    _position = GeoPosition{latitude, longitude};
    // Raised before the signal: a waiter resumed by settled() compares generations, and would go
    // back to waiting if the number had not changed.
    ++_generation;
    Q_EMIT settled();
}

void FakePositionProvider::failPosition(const QString &message)
{
    // currentPosition() looks at the position first, so one left from before would hide the
    // failure.
    _position.reset();
    _failure = message;
    ++_generation;
    Q_EMIT settled();
}

} // namespace tovana

#include "position_provider.moc"
