#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tovana {

// Paints box shadows with QPainter, so they show on every scene-graph
// backend, the software one included. The item is larger than the box by
// `extent` on each side; the box itself is the inner rectangle.
class BoxShadowPainter : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList shadows READ shadows WRITE setShadows NOTIFY shadowsChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(qreal extent READ extent NOTIFY shadowsChanged)
public:
    explicit BoxShadowPainter(QQuickItem *parent = nullptr);

    // The Gaussian sigma of a blur radius, as shadows are usually specified.
    [[nodiscard]] static double sigmaForBlurRadius(double blurRadius);
    // Blurs the alpha of `image` (Format_Alpha8) in place with three box passes.
    static void blurAlpha(QImage &image, double sigma);

    void paint(QPainter *painter) override;

    [[nodiscard]] QVariantList shadows() const { return _shadows; }
    void setShadows(const QVariantList &shadows);
    [[nodiscard]] qreal radius() const { return _radius; }
    void setRadius(qreal radius);
    [[nodiscard]] qreal extent() const;

Q_SIGNALS:
    void shadowsChanged();
    void radiusChanged();

private:
    QVariantList _shadows;
    qreal _radius = 0;
};

} // namespace tovana
