/*
 * Paints soft box shadows in software around a rounded box that is itself left empty. extent()
 * works out how far the shadows reach, and paint() insets the box by that much on each side, so
 * the item has to be larger than its box by twice the extent. Each shadow is drawn as an alpha
 * mask, blurred by blurAlpha(), filled with its colour and clipped to the area outside the box.
 */
#include "box_shadow_painter.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

void boxBlurLine(const uchar *src, uchar *dst, int count, int stride, int r)
{
    if (r <= 0) {
        for (int i = 0; i < count; ++i)
            dst[i * stride] = src[i * stride];
        return;
    }
    const int window = 2 * r + 1;
    int sum = 0;
    for (int i = -r; i <= r; ++i)
        sum += (i >= 0 && i < count) ? src[i * stride] : 0;
    for (int i = 0; i < count; ++i) {
        dst[i * stride] = uchar(sum / window);
        const int out = i - r;
        const int in = i + r + 1;
        sum -= (out >= 0 && out < count) ? src[out * stride] : 0;
        sum += (in >= 0 && in < count) ? src[in * stride] : 0;
    }
}

} // namespace

BoxShadowPainter::BoxShadowPainter(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

double BoxShadowPainter::sigmaForBlurRadius(double blurRadius)
{
    return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0;
}

// Blurs in place and expects one byte per pixel. The radius comes from matching the variance of
// three boxes to sigma squared: a sigma of 6.27 gives 5.79, rounded to 6. The minimum of 1 keeps a
// tiny sigma from doing nothing.
void BoxShadowPainter::blurAlpha(QImage &image, double sigma)
{
    if (sigma <= 0 || image.isNull())
        return;
    // Three box passes of this radius approximate a Gaussian of `sigma`.
    const int r = std::max(1, int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
    QImage tmp(image.size(), QImage::Format_Alpha8);
    const int w = image.width();
    const int h = image.height();
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y)
            boxBlurLine(image.constScanLine(y), tmp.scanLine(y), w, 1, r);
        // The columns go from tmp back into image, so each pass ends with its result there. One
        // stride serves both buffers, which holds because they share width, format and row
        // padding.
        for (int x = 0; x < w; ++x)
            boxBlurLine(tmp.constBits() + x, image.bits() + x, h, int(image.bytesPerLine()), r);
    }
}

qreal BoxShadowPainter::extent() const
{
    qreal most = 0;
    for (const auto &v : _shadows) {
        const auto m = v.toMap();
        // Three sigmas cover nearly all of the blur. Blur 10, spread 2 and a vertical offset of 4
        // give 18.8 + 2 + 4, rounded up to 25. The larger offset is used on all four sides, which
        // keeps the box centred.
        const qreal reach = 3 * sigmaForBlurRadius(m.value(u"blurRadius"_s).toReal()) + m.value(u"spread"_s).toReal()
                            + std::max(std::abs(m.value(u"offsetX"_s).toReal()),
                                       std::abs(m.value(u"offsetY"_s).toReal()));
        most = std::max(most, reach);
    }
    return std::ceil(most);
}

void BoxShadowPainter::paint(QPainter *painter)
{
    const qreal e = extent();
    const QRectF box(e, e, width() - 2 * e, height() - 2 * e);
    if (box.width() <= 0 || box.height() <= 0)
        return;
    for (const auto &v : _shadows) {
        const auto m = v.toMap();
        const QColor colour = m.value(u"color"_s).value<QColor>();
        const qreal spread = m.value(u"spread"_s).toReal();
        const QPointF offset(m.value(u"offsetX"_s).toReal(), m.value(u"offsetY"_s).toReal());
        const double sigma = sigmaForBlurRadius(m.value(u"blurRadius"_s).toReal());

        QImage mask(int(std::ceil(width())), int(std::ceil(height())), QImage::Format_Alpha8);
        mask.fill(0);
        {
            QPainter p(&mask);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            // The spread grows the shape and its corner radius alike, so the corners stay
            // concentric with those of the box; the offset then moves the result.
            const auto shape = box.adjusted(-spread, -spread, spread, spread).translated(offset);
            p.drawRoundedRect(shape, _radius + spread, _radius + spread);
        }
        blurAlpha(mask, sigma);

        QImage tinted(mask.size(), QImage::Format_ARGB32_Premultiplied);
        tinted.fill(colour);
        {
            // DestinationIn keeps the colour only as far as the mask is opaque, turning the flat
            // fill into the blurred shape. The inner scope ends this painter before tinted is
            // drawn.
            QPainter p(&tinted);
            p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            p.drawImage(0, 0, mask);
        }
        // A shadow shows only outside its box, as it does under an opaque one.
        painter->save();
        QPainterPath outside;
        outside.addRect(QRectF(0, 0, width(), height()));
        QPainterPath inner;
        inner.addRoundedRect(box, _radius, _radius);
        painter->setClipPath(outside.subtracted(inner));
        painter->drawImage(0, 0, tinted);
        painter->restore();
    }
}

void BoxShadowPainter::setShadows(const QVariantList &shadows)
{
    if (_shadows == shadows)
        return;
    _shadows = shadows;
    update();
    Q_EMIT shadowsChanged();
}

void BoxShadowPainter::setRadius(qreal radius)
{
    if (_radius == radius)
        return;
    _radius = radius;
    update();
    Q_EMIT radiusChanged();
}

} // namespace tovana
