#pragma once

#include <QColor>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace tovana {

// One frame of the brand logo: a white disc crossed by two accent ovals at
// right angles, with a small white disc in the middle.
class TovanaLogoPainter : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor primaryColor READ primaryColor WRITE setPrimaryColor NOTIFY valuesChanged)
    Q_PROPERTY(QColor accentColor READ accentColor WRITE setAccentColor NOTIFY valuesChanged)
    Q_PROPERTY(qreal progress READ progress WRITE setProgress NOTIFY valuesChanged)
    Q_PROPERTY(qreal direction READ direction WRITE setDirection NOTIFY valuesChanged)
    Q_PROPERTY(qreal widthFactor READ widthFactor WRITE setWidthFactor NOTIFY valuesChanged)
    Q_PROPERTY(qreal turns READ turns WRITE setTurns NOTIFY valuesChanged)
    Q_PROPERTY(bool fastSpin READ fastSpin WRITE setFastSpin NOTIFY valuesChanged)
    Q_PROPERTY(int paintCount READ paintCount NOTIFY painted)
public:
    struct Values
    {
        QColor primaryColor = Qt::white;
        QColor accentColor = QColor::fromRgba(0xFFB8205B);
        double progress = 0.5;
        double direction = 1;
        double widthFactor = 1;
        double rotation = 0;
        bool fastSpin = false;
    };

    // Where the shapes of a frame go, for a canvas of the given size.
    struct Geometry
    {
        QPointF centre;
        double unit = 0;
        double angle = 0; // radians
        double discRadius = 0;
        double ovalWidth = 0;
        double ovalHeight = 0;
        double innerRadius = 0;
    };

    static constexpr double repaintThreshold = 0.0001;

    explicit TovanaLogoPainter(QQuickItem *parent = nullptr);

    // A frame is worth painting only when a value moved by more than the
    // threshold or the accent colour, the sense or the spin mode changed.
    [[nodiscard]] static bool shouldRepaint(const Values &old, const Values &now);
    [[nodiscard]] static Geometry geometry(const Values &values, QSizeF size);
    static void paintFrame(QPainter *painter, const Values &values, QSizeF size);

    void paint(QPainter *painter) override;

    [[nodiscard]] QColor primaryColor() const { return _values.primaryColor; }
    void setPrimaryColor(const QColor &c);
    [[nodiscard]] QColor accentColor() const { return _values.accentColor; }
    void setAccentColor(const QColor &c);
    [[nodiscard]] qreal progress() const { return _values.progress; }
    void setProgress(qreal v);
    [[nodiscard]] qreal direction() const { return _values.direction; }
    void setDirection(qreal v);
    [[nodiscard]] qreal widthFactor() const { return _values.widthFactor; }
    void setWidthFactor(qreal v);
    // The "rotation" of a frame, in turns (named apart from the item's own rotation).
    [[nodiscard]] qreal turns() const { return _values.rotation; }
    void setTurns(qreal v);
    [[nodiscard]] bool fastSpin() const { return _values.fastSpin; }
    void setFastSpin(bool v);
    // Frames actually painted; lets a test see skipped repaints.
    [[nodiscard]] int paintCount() const { return _paintCount; }

Q_SIGNALS:
    void valuesChanged();
    void painted();

private:
    void changed();

    Values _values;
    Values _lastPainted;
    bool _everPainted = false;
    int _paintCount = 0;
};

// A filled, smoothed ellipse filling the item, painted once per size and
// colour. The logo turns and stretches these with scene-graph transforms, so
// a moving logo costs no painting.
class EllipsePainter : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
public:
    explicit EllipsePainter(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;

    [[nodiscard]] QColor color() const { return _color; }
    void setColor(const QColor &color);

Q_SIGNALS:
    void colorChanged();

private:
    QColor _color = Qt::white;
};

} // namespace tovana
