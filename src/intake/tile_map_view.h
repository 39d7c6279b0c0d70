#pragma once

#include "web_mercator.h"

#include <QColor>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class QVariantAnimation;

namespace tovana {

class TileLoader;

// A raster map drawn from 256-pixel tiles: the camera's centre sits at the
// focal point (the view's middle unless set), fractional zooms scale the
// nearest whole level, and the person drags, flicks and wheels it (pinch
// comes from the view's PinchHandler through zoomBy). A radius circle around
// the centre and the device's dot are drawn over the tiles.
//
// cameraMoved reports the person moving the map, moveEnded the end of a
// drag or flick; moveTo and zoom changes report neither.
class TileMapView : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString urlTemplate READ urlTemplate WRITE setUrlTemplate NOTIFY urlTemplateChanged)
    Q_PROPERTY(double latitude READ latitude NOTIFY centerChanged)
    Q_PROPERTY(double longitude READ longitude NOTIFY centerChanged)
    Q_PROPERTY(double zoom READ zoom WRITE setZoom NOTIFY zoomChanged)
    Q_PROPERTY(QPointF focalPoint READ focalPoint WRITE setFocalPoint NOTIFY focalPointChanged)
    Q_PROPERTY(double circleRadiusMetres READ circleRadiusMetres WRITE setCircleRadiusMetres NOTIFY overlayChanged)
    Q_PROPERTY(QColor circleColor MEMBER _circleColor NOTIFY overlayChanged)
    Q_PROPERTY(QColor deviceColor MEMBER _deviceColor NOTIFY overlayChanged)
    Q_PROPERTY(QColor deviceBorderColor MEMBER _deviceBorderColor NOTIFY overlayChanged)
    Q_PROPERTY(QColor backgroundColor MEMBER _backgroundColor NOTIFY overlayChanged)
    Q_PROPERTY(QColor gridColor MEMBER _gridColor NOTIFY overlayChanged)
    Q_PROPERTY(bool hasDevicePosition READ hasDevicePosition NOTIFY overlayChanged)
    Q_PROPERTY(bool moving READ isMoving NOTIFY movingChanged)
    Q_PROPERTY(int tilesShown READ tilesShown NOTIFY tilesShownChanged)

public:
    explicit TileMapView(QQuickItem *parent = nullptr);
    ~TileMapView() override;

    static constexpr double kCircleFillAlpha = 0.15;
    static constexpr double kCircleStrokeWidth = 2;
    static constexpr double kDeviceDotSize = 24;
    // One arrow key's move of the map, in pixels, and one +/- key's zoom.
    static constexpr double kKeyPanStep = 96;
    static constexpr double kKeyZoomStep = 1;

    [[nodiscard]] QString urlTemplate() const;
    void setUrlTemplate(const QString &urlTemplate);
    [[nodiscard]] double latitude() const { return _center.latitude; }
    [[nodiscard]] double longitude() const { return _center.longitude; }
    [[nodiscard]] double zoom() const { return _zoom; }
    void setZoom(double zoom);
    [[nodiscard]] QPointF focalPoint() const;
    void setFocalPoint(QPointF point);
    [[nodiscard]] double circleRadiusMetres() const { return _circleRadiusMetres; }
    void setCircleRadiusMetres(double metres);
    [[nodiscard]] bool hasDevicePosition() const { return _hasDevice; }
    [[nodiscard]] bool isMoving() const { return _moving; }
    [[nodiscard]] int tilesShown() const { return _tilesShown; }
    [[nodiscard]] TileLoader &loader() const { return *_loader; }

    Q_INVOKABLE void moveTo(double latitude, double longitude, double zoom);
    // Zooms by a number of levels around the focal point.
    Q_INVOKABLE void zoomBy(double levels);
    // A step of the person's pinch: the zoom it reached, drawn quickly (the
    // scaled tiles without smoothing) until the move ends.
    Q_INVOKABLE void pinchTo(double zoom);
    // Moves the map by screen pixels as the person would (reports a move).
    Q_INVOKABLE void panBy(double dx, double dy);
    // The person let go (reports the move's end).
    Q_INVOKABLE void endMove();
    Q_INVOKABLE void setDevicePosition(double latitude, double longitude);
    Q_INVOKABLE void clearDevicePosition();
    // The item's position of a point at the current camera.
    Q_INVOKABLE QPointF pointFor(double latitude, double longitude) const;

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void urlTemplateChanged();
    void centerChanged();
    void zoomChanged();
    void focalPointChanged();
    void overlayChanged();
    void movingChanged();
    void tilesShownChanged();
    void cameraMoved();
    void moveEnded();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;
    void wheelEvent(QWheelEvent *event) override;
    // The arrows move the map as a drag would (each press is a whole move),
    // + and - zoom around the focal point.
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct Layout
    {
        int level = 0;
        double scale = 1;
        QPointF origin; // the item position of world pixel (0, 0) at level
    };
    [[nodiscard]] Layout layout() const;
    void setCenter(mercator::GeoPoint center);
    void setMoving(bool moving);
    void refreshTiles();
    void stopFlick();

    TileLoader *_loader = nullptr;
    mercator::GeoPoint _center{37.7749, -122.4194};
    double _zoom = 11;
    QPointF _focal;
    bool _focalSet = false;
    double _circleRadiusMetres = 0;
    QColor _circleColor;
    QColor _deviceColor;
    QColor _deviceBorderColor;
    QColor _backgroundColor;
    QColor _gridColor;
    bool _hasDevice = false;
    mercator::GeoPoint _device;
    bool _moving = false;
    bool _dragging = false;
    int _tilesShown = 0;
    QPointF _lastPos;
    quint64 _lastTimestamp = 0;
    QPointF _velocity; // pixels per millisecond
    QVariantAnimation *_flick = nullptr;
    QPointF _flickDone;
};

} // namespace tovana
