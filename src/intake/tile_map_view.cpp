/*
 * Draws a slippy map and turns drags, flicks, keys and the wheel into changes of centre and zoom.
 * All geometry comes from layout(), which pins the centre to the focal point; painting, tile
 * requests and pointFor share it and so agree. A change of centre, zoom, focal point or size goes
 * through refreshTiles(), which tells the loader what is needed and schedules a repaint. panBy()
 * and pinchTo() open a move and endMove() closes it, so a drag and the glide after it report a
 * single moveEnded.
 */
#include "tile_map_view.h"

#include "tile_loader.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace tovana {

namespace {
// A flick starts above this speed (pixels per millisecond) and glides for
// about its speed times this many milliseconds.
constexpr double kFlickMinimumSpeed = 0.3;
// A hard fling of the hand; a jump between two pointer events (a stalled
// event loop, a synthetic pointer) must not throw the map across the world.
constexpr double kFlickMaximumSpeed = 6.0;
// A release at 1 pixel per millisecond glides 260 pixels; at the capped speed of 6 it glides 1560.
constexpr double kFlickGlideMs = 260;
constexpr int kFlickDurationMs = 600;
// How many levels up a missing tile borrows a scaled part of its parent.
constexpr int kParentLevels = 3;
} // namespace

TileMapView::TileMapView(QQuickItem *parent)
    : QQuickPaintedItem(parent)
    , _loader(new TileLoader(this))
    , _circleColor(0xb8, 0x20, 0x5b)
    , _deviceColor(0x1e, 0x88, 0xe5)
    , _deviceBorderColor(Qt::white)
    , _backgroundColor(0xe8, 0xe4, 0xdc)
    , _gridColor(0xd0, 0xcb, 0xc0)
{
    // Holds because paint() first fills the whole item with the background colour.
    setOpaquePainting(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    setFlag(ItemAcceptsInputMethod, false);
    connect(_loader, &TileLoader::tileReady, this, [this] { update(); });
    connect(this, &TileMapView::overlayChanged, this, [this] { update(); });
}

TileMapView::~TileMapView() = default;

QString TileMapView::urlTemplate() const
{
    return _loader->urlTemplate();
}

void TileMapView::setUrlTemplate(const QString &urlTemplate)
{
    if (_loader->urlTemplate() == urlTemplate)
        return;
    _loader->setUrlTemplate(urlTemplate);
    Q_EMIT urlTemplateChanged();
    refreshTiles();
}

void TileMapView::setZoom(double zoom)
{
    zoom = std::clamp(zoom, double(mercator::kMinZoom), double(mercator::kMaxZoom));
    if (qFuzzyCompare(zoom, _zoom))
        return;
    // The centre is left alone, so the map grows or shrinks around the focal point, not around the
    // middle of the item.
    _zoom = zoom;
    Q_EMIT zoomChanged();
    refreshTiles();
}

QPointF TileMapView::focalPoint() const
{
    // Until a focal point is set, it follows the middle of the item as the size changes.
    return _focalSet ? _focal : QPointF(width() / 2, height() / 2);
}

void TileMapView::setFocalPoint(QPointF point)
{
    if (_focalSet && point == _focal)
        return;
    _focal = point;
    _focalSet = true;
    Q_EMIT focalPointChanged();
    refreshTiles();
}

void TileMapView::setCircleRadiusMetres(double metres)
{
    if (qFuzzyCompare(metres, _circleRadiusMetres))
        return;
    _circleRadiusMetres = std::max(0.0, metres);
    Q_EMIT overlayChanged();
}

void TileMapView::setDevicePosition(double latitude, double longitude)
{
    _device = {mercator::clampLatitude(latitude), mercator::wrapLongitude(longitude)};
    _hasDevice = true;
    Q_EMIT overlayChanged();
}

void TileMapView::clearDevicePosition()
{
    if (!_hasDevice)
        return;
    _hasDevice = false;
    Q_EMIT overlayChanged();
}

void TileMapView::setCenter(mercator::GeoPoint center)
{
    // Normalised before the comparison, so another spelling of the same spot does not count as a
    // change.
    center.latitude = mercator::clampLatitude(center.latitude);
    center.longitude = mercator::wrapLongitude(center.longitude);
    if (center.latitude == _center.latitude && center.longitude == _center.longitude)
        return;
    _center = center;
    Q_EMIT centerChanged();
    refreshTiles();
}

void TileMapView::setMoving(bool moving)
{
    if (_moving == moving)
        return;
    _moving = moving;
    Q_EMIT movingChanged();
    update();
}

void TileMapView::moveTo(double latitude, double longitude, double zoom)
{
    // Ends a running glide first, so its moveEnded is sent while the centre is still the old one.
    // The jump itself sends neither cameraMoved nor moveEnded.
    stopFlick();
    _zoom = std::clamp(zoom, double(mercator::kMinZoom), double(mercator::kMaxZoom));
    Q_EMIT zoomChanged();
    setCenter({latitude, longitude});
    // setCenter() returns early when the centre is unchanged, and a jump that alters only the zoom
    // still needs its tiles.
    refreshTiles();
}

void TileMapView::zoomBy(double levels)
{
    setZoom(_zoom + levels);
}

void TileMapView::pinchTo(double zoom)
{
    setZoom(zoom);
    // The move stays open until endMove() is called, so whoever drives the pinch must call it when
    // the fingers lift.
    setMoving(true);
}

void TileMapView::panBy(double dx, double dy)
{
    if (dx == 0 && dy == 0)
        return;
    // The map follows the hand, so the centre goes the other way: dragging 10 pixels right moves
    // it 10 world pixels west.
    const auto centre = mercator::toWorldPixel(_center, _zoom);
    setCenter(mercator::fromWorldPixel(centre - QPointF(dx, dy), _zoom));
    setMoving(true);
    Q_EMIT cameraMoved();
}

void TileMapView::endMove()
{
    // With no move open nothing is sent, so callers may end a move without checking, and moveEnded
    // comes once per move.
    if (!_moving)
        return;
    setMoving(false);
    Q_EMIT moveEnded();
}

QPointF TileMapView::pointFor(double latitude, double longitude) const
{
    const auto l = layout();
    return mercator::toWorldPixel({latitude, longitude}, l.level) * l.scale + l.origin;
}

TileMapView::Layout TileMapView::layout() const
{
    Layout l;
    // Tiles exist only at whole levels, so the nearest one is drawn scaled by the remainder. Zoom
    // 12.3 uses level 12 at 2^0.3, about 1.23 times its size; 12.5 rounds up to level 13 at about
    // 0.71.
    l.level = std::clamp(static_cast<int>(std::lround(_zoom)), mercator::kMinZoom, mercator::kMaxZoom);
    l.scale = std::exp2(_zoom - l.level);
    // Where the world's top left corner falls in item coordinates; any world pixel of this level
    // is then scaled and added to it.
    l.origin = focalPoint() - mercator::toWorldPixel(_center, l.level) * l.scale;
    return l;
}

void TileMapView::refreshTiles()
{
    if (width() <= 0 || height() <= 0) {
        update();
        return;
    }
    const auto l = layout();
    const double size = mercator::kTileSize * l.scale;
    const int count = 1 << l.level;
    // The visible tiles and one ring around them.
    const int firstX = static_cast<int>(std::floor(-l.origin.x() / size)) - 1;
    // With 100-pixel tiles, an origin.x of -250 and a width of 300, columns 2 to 5 are visible and
    // 1 to 6 are requested.
    const int lastX = static_cast<int>(std::floor((width() - l.origin.x()) / size)) + 1;
    // Rows stop at the top and bottom of the world, while columns run on past its sides and are
    // wrapped below.
    const int firstY = std::max(0, static_cast<int>(std::floor(-l.origin.y() / size)) - 1);
    const int lastY = std::min(count - 1, static_cast<int>(std::floor((height() - l.origin.y()) / size)) + 1);
    QList<mercator::TileIndex> wanted;
    // At low levels the view can be wider than the world, so several columns wrap to the same
    // tile; it is listed once.
    QSet<quint64> seen;
    for (int y = firstY; y <= lastY; ++y) {
        for (int x = firstX; x <= lastX; ++x) {
            const mercator::TileIndex tile{l.level, mercator::wrapTileX(x, l.level), y};
            if (!seen.contains(TileLoader::keyOf(tile))) {
                seen.insert(TileLoader::keyOf(tile));
                wanted.append(tile);
            }
        }
    }
    // The loader cancels whatever is not listed, so the full set has to go in one call.
    _loader->want(wanted);
    update();
}

void TileMapView::paint(QPainter *painter)
{
    const auto l = layout();
    const double size = mercator::kTileSize * l.scale;
    const int count = 1 << l.level;
    painter->fillRect(QRectF(0, 0, width(), height()), _backgroundColor);
    // Smoothing is costly, so it waits until the map rests, and at a scale of exactly 1 there is
    // nothing to smooth.
    painter->setRenderHint(QPainter::SmoothPixmapTransform, !_moving && !qFuzzyCompare(l.scale, 1.0));

    // Counts tiles drawn at their own level; borrowed parts and empty grid cells are left out.
    int shown = 0;
    const int firstX = static_cast<int>(std::floor(-l.origin.x() / size));
    const int lastX = static_cast<int>(std::floor((width() - l.origin.x()) / size));
    const int firstY = std::max(0, static_cast<int>(std::floor(-l.origin.y() / size)));
    const int lastY = std::min(count - 1, static_cast<int>(std::floor((height() - l.origin.y()) / size)));
    for (int y = firstY; y <= lastY; ++y) {
        for (int x = firstX; x <= lastX; ++x) {
            // Whole pixels, so neighbouring tiles meet without seams.
            const QRectF target(std::floor(l.origin.x() + x * size), std::floor(l.origin.y() + y * size),
                                std::ceil(size) + 1, std::ceil(size) + 1);
            const int wrappedX = mercator::wrapTileX(x, l.level);
            if (const auto *image = _loader->tile({l.level, wrappedX, y})) {
                painter->drawImage(target, *image);
                ++shown;
                continue;
            }
            bool borrowed = false;
            // Tries the nearest parent first, as it is the sharpest. Only tiles still in memory
            // serve, because parents are never requested here. Two levels up, tile (5, 6) lies in
            // parent (1, 1); each part is a quarter tile wide, and the source starts at part (5 %
            // 4, 6 % 4), that is (1, 2).
            for (int up = 1; up <= kParentLevels && up <= l.level && !borrowed; ++up) {
                const auto *parent = _loader->tile({l.level - up, wrappedX >> up, y >> up});
                if (parent == nullptr)
                    continue;
                const double part = double(mercator::kTileSize) / (1 << up);
                const QRectF source((wrappedX % (1 << up)) * part, (y % (1 << up)) * part, part, part);
                painter->drawImage(target, *parent, source);
                borrowed = true;
            }
            if (!borrowed) {
                painter->setPen(QPen(_gridColor, 1));
                painter->setBrush(Qt::NoBrush);
                painter->drawRect(target.adjusted(0, 0, -1, -1));
            }
        }
    }

    painter->setRenderHint(QPainter::Antialiasing, true);
    const auto focal = focalPoint();
    if (_circleRadiusMetres > 0) {
        // Mercator stretches distances away from the equator, so the same radius in metres covers
        // more pixels at a higher latitude.
        const double radius = _circleRadiusMetres / mercator::metresPerPixel(_center.latitude, _zoom);
        QColor fill = _circleColor;
        fill.setAlphaF(kCircleFillAlpha);
        painter->setPen(QPen(_circleColor, kCircleStrokeWidth));
        painter->setBrush(fill);
        painter->drawEllipse(focal, radius, radius);
    }
    if (_hasDevice) {
        const auto at = mercator::toWorldPixel(_device, l.level) * l.scale + l.origin;
        painter->setPen(QPen(_deviceBorderColor, 3));
        painter->setBrush(_deviceColor);
        // The 3-pixel border straddles the ellipse's edge, so taking off half of it keeps the
        // whole dot at kDeviceDotSize.
        const double r = kDeviceDotSize / 2 - 1.5;
        painter->drawEllipse(at, r, r);
    }

    if (shown != _tilesShown) {
        _tilesShown = shown;
        // paint() may run on the scene graph's render thread; queueing delivers the signal on this
        // item's own thread, after painting.
        QMetaObject::invokeMethod(this, &TileMapView::tilesShownChanged, Qt::QueuedConnection);
    }
}

void TileMapView::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // The default focal point is derived from the size, so it has moved too.
    if (!_focalSet)
        Q_EMIT focalPointChanged();
    refreshTiles();
}

void TileMapView::mousePressEvent(QMouseEvent *event)
{
    stopFlick();
    // A click on the map gives it the keys, as Tab does.
    forceActiveFocus(Qt::MouseFocusReason);
    _dragging = true;
    _lastPos = event->position();
    _lastTimestamp = event->timestamp();
    _velocity = {};
    event->accept();
}

void TileMapView::mouseMoveEvent(QMouseEvent *event)
{
    if (!_dragging)
        return;
    const auto delta = event->position() - _lastPos;
    const auto elapsed = double(event->timestamp() - _lastTimestamp);
    // Blends in each new speed to even out jitter: 1 before and 20 pixels in 10 ms now give 0.3 +
    // 1.4 = 1.7. Events with the same timestamp keep the old value, which avoids a division by
    // zero.
    if (elapsed > 0)
        _velocity = _velocity * 0.3 + (delta / elapsed) * 0.7;
    _lastPos = event->position();
    _lastTimestamp = event->timestamp();
    panBy(delta.x(), delta.y());
    event->accept();
}

void TileMapView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!_dragging)
        return;
    _dragging = false;
    event->accept();
    // A pause before letting go stops the glide.
    if (event->timestamp() - _lastTimestamp > 80)
        _velocity = {};
    const double speed = std::hypot(_velocity.x(), _velocity.y());
    // A plain click never opened a move, so endMove() then sends nothing.
    if (!_moving || speed < kFlickMinimumSpeed) {
        endMove();
        return;
    }
    // Scales both axes alike, so the direction is kept: 12 pixels per millisecond is halved to 6.
    if (speed > kFlickMaximumSpeed)
        _velocity *= kFlickMaximumSpeed / speed;
    const QPointF glide = _velocity * kFlickGlideMs;
    // The animation runs over the total distance, not the steps. _flickDone holds what has been
    // applied, and each tick pans by the difference, so the steps add up to the glide. The move
    // stays open until the glide finishes.
    _flick = new QVariantAnimation(this);
    _flick->setStartValue(QPointF());
    _flick->setEndValue(glide);
    _flick->setDuration(kFlickDurationMs);
    _flick->setEasingCurve(QEasingCurve::OutCubic);
    _flickDone = {};
    connect(_flick, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const auto to = value.toPointF();
        const auto step = to - _flickDone;
        _flickDone = to;
        panBy(step.x(), step.y());
    });
    connect(_flick, &QVariantAnimation::finished, this, [this] {
        _flick->deleteLater();
        _flick = nullptr;
        endMove();
    });
    _flick->start();
}

void TileMapView::mouseUngrabEvent()
{
    // Another item took the pointer and no release will follow, so the drag ends here, without a
    // glide.
    if (_dragging) {
        _dragging = false;
        endMove();
    }
}

void TileMapView::stopFlick()
{
    if (_flick == nullptr)
        return;
    auto *flick = _flick;
    _flick = nullptr;
    // Cut off before stopping, so no handler runs with _flick already null; the end of the move is
    // reported below instead.
    flick->disconnect(this);
    flick->stop();
    flick->deleteLater();
    endMove();
}

void TileMapView::keyPressEvent(QKeyEvent *event)
{
    stopFlick();
    switch (event->key()) {
    case Qt::Key_Left:
        // A positive dx pulls the map to the right and so shows more of the west.
        panBy(kKeyPanStep, 0);
        break;
    case Qt::Key_Right:
        panBy(-kKeyPanStep, 0);
        break;
    case Qt::Key_Up:
        panBy(0, kKeyPanStep);
        break;
    case Qt::Key_Down:
        panBy(0, -kKeyPanStep);
        break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoomBy(kKeyZoomStep);
        break;
    case Qt::Key_Minus:
        zoomBy(-kKeyZoomStep);
        break;
    default:
        QQuickItem::keyPressEvent(event);
        return;
    }
    // Each arrow press is a complete move with its own moveEnded. Zoom keys open no move, so
    // nothing is sent for them here.
    endMove();
    event->accept();
}

void TileMapView::wheelEvent(QWheelEvent *event)
{
    // Qt reports 120 units for a usual wheel notch, worth half a level. Finer devices send less:
    // 30 units zoom by 0.125. A purely sideways scroll gives 0 and leaves the zoom alone.
    const double notches = event->angleDelta().y() / 120.0;
    if (notches != 0)
        zoomBy(notches * 0.5);
    event->accept();
}

} // namespace tovana
