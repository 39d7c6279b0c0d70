/*
 * Turns mood values into chart geometry for a QML view. Points and plot size are the only stored
 * state; the line, the area and the labels are computed afresh on each read, with toPixel() doing
 * the scaling. A setter that finds a real change emits geometryChanged, which makes bindings read
 * those lists again.
 */
#include "mood_chart_model.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
// The order runs from the bottom of the plot to the top: at a height of 200 the labels land at y
// 200, 150, 100, 50 and 0.
constexpr double kValueLabels[] = {-1.0, -0.5, 0.0, 0.5, 1.0};
}

QVariantList MoodChartModel::points() const
{
    QVariantList list;
    for (const auto &point : _points)
        list.append(point);
    return list;
}

void MoodChartModel::setPoints(const QVariantList &points)
{
    QList<QPointF> read;
    // An entry that can't be converted to a point becomes (0, 0) and stays in the list.
    for (const auto &point : points)
        read.append(point.toPointF());
    setPoints(read);
}

void MoodChartModel::setPoints(const QList<QPointF> &points)
{
    if (_points == points)
        return;
    _points = points;
    Q_EMIT pointsChanged();
    // The line, area and labels notify through geometryChanged, so new points must raise it as
    // well.
    Q_EMIT geometryChanged();
}

void MoodChartModel::setPlotWidth(qreal width)
{
    if (qFuzzyCompare(_width, width))
        return;
    _width = width;
    Q_EMIT geometryChanged();
}

void MoodChartModel::setPlotHeight(qreal height)
{
    if (qFuzzyCompare(_height, height))
        return;
    _height = height;
    Q_EMIT geometryChanged();
}

// The last point's x spans the full width, and y is flipped because pixels count downwards. With a
// last x of 7 in a 300 by 200 plot, (3.5, 0.5) becomes (150, 50). Without points, or with a last x
// of 0, x is 0, which avoids dividing by zero; y values outside -1 to +1 stick to the edge.
QPointF MoodChartModel::toPixel(const QPointF &value) const
{
    const double lastIndex = _points.isEmpty() ? 0.0 : _points.constLast().x();
    const double x = lastIndex > 0 ? value.x() / lastIndex * _width : 0.0;
    const double clamped = std::clamp(value.y(), -1.0, 1.0);
    const double y = (1.0 - (clamped + 1.0) / 2.0) * _height;
    return {x, y};
}

QVariantList MoodChartModel::linePoints() const
{
    QVariantList list;
    for (const auto &point : _points)
        list.append(toPixel(point));
    return list;
}

QVariantList MoodChartModel::areaPoints() const
{
    if (_points.isEmpty())
        return {};
    QVariantList list = linePoints();
    // From the line's end the outline drops to the bottom edge, runs back below the first point
    // and closes on the start, so three points give six. The early return above keeps constLast()
    // and constFirst() off an empty list.
    list.append(QPointF(toPixel(_points.constLast()).x(), _height));
    list.append(QPointF(toPixel(_points.constFirst()).x(), _height));
    list.append(list.constFirst());
    return list;
}

QVariantList MoodChartModel::leftLabels() const
{
    QVariantList list;
    for (const double value : kValueLabels)
        list.append(QVariantMap{{u"y"_s, toPixel({0, value}).y()}, {u"text"_s, valueLabel(value)}});
    return list;
}

QVariantList MoodChartModel::bottomLabels() const
{
    QVariantList list;
    for (const auto &point : _points) {
        // Rounding only picks the text; the label sits at the point's exact x. A point at 2.6
        // reads "T3" but is placed at 2.6.
        const QString text = indexLabel(qRound(point.x()));
        if (!text.isEmpty())
            list.append(QVariantMap{{u"x"_s, toPixel(point).x()}, {u"text"_s, text}});
    }
    return list;
}

QString MoodChartModel::indexLabel(int index)
{
    if (index == 0)
        return u"Start"_s;
    if (index >= 1 && index <= 6)
        return u"T%1"_s.arg(index);
    if (index == 7)
        return u"End"_s;
    return {};
}

QString MoodChartModel::valueLabel(double value)
{
    // Zero is handled first so that it gets neither sign nor decimal. Negative values bring their
    // own minus from the number formatting.
    if (value == 0.0)
        return u"0"_s;
    return (value > 0 ? u"+"_s : QString()) + QString::number(value, 'f', 1);
}

} // namespace tovana
