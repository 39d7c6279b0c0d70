#pragma once

#include <QObject>
#include <QPointF>
#include <QQmlEngine>
#include <QVariantList>

namespace tovana {

// The geometry of the mood chart for its size: the line's points in pixels,
// the shaded area below it, the grid lines and the axis labels. x runs over
// the point indexes, y from -1 (bottom) to +1 (top).
class MoodChartModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList points READ points WRITE setPoints NOTIFY pointsChanged)
    Q_PROPERTY(qreal plotWidth READ plotWidth WRITE setPlotWidth NOTIFY geometryChanged)
    Q_PROPERTY(qreal plotHeight READ plotHeight WRITE setPlotHeight NOTIFY geometryChanged)
    // Pixel positions (QPointF) of the line and the closed area below it.
    Q_PROPERTY(QVariantList linePoints READ linePoints NOTIFY geometryChanged)
    Q_PROPERTY(QVariantList areaPoints READ areaPoints NOTIFY geometryChanged)
    // {"y", "text"} per value label and grid line; {"x", "text"} per index label.
    Q_PROPERTY(QVariantList leftLabels READ leftLabels NOTIFY geometryChanged)
    Q_PROPERTY(QVariantList bottomLabels READ bottomLabels NOTIFY geometryChanged)
public:
    using QObject::QObject;

    [[nodiscard]] QVariantList points() const;
    void setPoints(const QVariantList &points);
    void setPoints(const QList<QPointF> &points);
    [[nodiscard]] qreal plotWidth() const { return _width; }
    void setPlotWidth(qreal width);
    [[nodiscard]] qreal plotHeight() const { return _height; }
    void setPlotHeight(qreal height);

    [[nodiscard]] QVariantList linePoints() const;
    [[nodiscard]] QVariantList areaPoints() const;
    [[nodiscard]] QVariantList leftLabels() const;
    [[nodiscard]] QVariantList bottomLabels() const;

    [[nodiscard]] QPointF toPixel(const QPointF &value) const;
    // "Start", "T1" … "T6", "End" for indexes 0 to 7; none past that.
    [[nodiscard]] static QString indexLabel(int index);
    // "-1.0", "-0.5", "0", "+0.5", "+1.0".
    [[nodiscard]] static QString valueLabel(double value);

Q_SIGNALS:
    void pointsChanged();
    void geometryChanged();

private:
    QList<QPointF> _points;
    qreal _width = 0;
    qreal _height = 0;
};

} // namespace tovana
