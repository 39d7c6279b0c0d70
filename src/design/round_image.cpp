/*
 * Loads a picture from a file, a resource or the network and paints it cropped into a circle or
 * rounded rectangle. A new source leads to _load(), which drops the running request and the old
 * picture before it starts again. Results arrive through _setPicture(), at once for files and on
 * completion for downloads, and that call also keeps ready up to date. _reply marks the one
 * request whose result still counts.
 */
#include "round_image.h"

#include <QBrush>
#include <QFile>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>

using namespace Qt::StringLiterals;

namespace tovana {

RoundImage::RoundImage(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

RoundImage::~RoundImage()
{
    if (_reply)
        _reply->abort();
}

void RoundImage::setSource(const QUrl &source)
{
    if (_source == source)
        return;
    _source = source;
    Q_EMIT sourceChanged();
    // Before completion the source is only stored; componentComplete() then loads it once.
    if (isComponentComplete())
        _load();
}

void RoundImage::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    _load();
}

QImage RoundImage::readScaled(QIODevice *device)
{
    QImageReader reader(device);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    // A 4000x3000 photo is read as 1024x768. The box is square, so the limit holds even if the
    // automatic transform turns the picture by 90 degrees. If the size cannot be told in advance,
    // the picture is read unscaled.
    if (full.isValid() && (full.width() > kMaxSide || full.height() > kMaxSide))
        reader.setScaledSize(full.scaled(kMaxSide, kMaxSide, Qt::KeepAspectRatio));
    return reader.read();
}

void RoundImage::_load()
{
    if (_reply) {
        // abort() emits finished, so the handlers are detached first; deletion then has to be
        // requested here, as the finished handler no longer does it.
        _reply->disconnect(this);
        _reply->abort();
        _reply->deleteLater();
        _reply = nullptr;
    }
    _setPicture({});
    if (_source.isEmpty())
        return;
    const QString scheme = _source.scheme();
    if (_source.isLocalFile() || scheme == u"qrc"_s) {
        QFile file(_source.isLocalFile() ? _source.toLocalFile() : u":"_s + _source.path());
        if (file.open(QIODevice::ReadOnly))
            _setPicture(readScaled(&file));
        return;
    }
    if (scheme != u"https"_s && scheme != u"http"_s)
        return;
    auto *engine = qmlEngine(this);
    auto *network = engine ? engine->networkAccessManager() : nullptr;
    if (!network)
        return;
    QNetworkRequest request(_source);
    // Follows redirects, but not from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    _reply = network->get(request);
    connect(_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        // The total is -1 while the length is unknown, so the received bytes are checked as well.
        // Aborting ends in the finished handler with an error, and no picture is set.
        if (_reply && (received > kMaxDownloadBytes || total > kMaxDownloadBytes))
            _reply->abort();
    });
    connect(_reply, &QNetworkReply::finished, this, [this, reply = _reply] {
        if (!reply)
            return;
        reply->deleteLater();
        // A reply that has been replaced must not overwrite the picture of the newer source.
        if (reply != _reply)
            return;
        _reply = nullptr;
        if (reply->error() == QNetworkReply::NoError)
            _setPicture(readScaled(reply));
    });
}

void RoundImage::_setPicture(const QImage &picture)
{
    const bool wasReady = ready();
    _picture = picture;
    update();
    if (wasReady != ready())
        Q_EMIT readyChanged();
}

void RoundImage::paint(QPainter *painter)
{
    const QRectF bounds = boundingRect();
    if (_picture.isNull() || bounds.isEmpty())
        return;
    // The largest centred part of the picture with the item's shape, as a
    // brush that fills it.
    const qreal scale = std::max(bounds.width() / _picture.width(), bounds.height() / _picture.height());
    // A 400x200 picture in a 100x100 item gets scale 0.5 and is drawn 200x100 from x = -50, so its
    // middle shows.
    const QSizeF drawn(_picture.width() * scale, _picture.height() * scale);
    const QRectF placed(
        QPointF(bounds.x() + (bounds.width() - drawn.width()) / 2, bounds.y() + (bounds.height() - drawn.height()) / 2),
        drawn);
    QTransform placing;
    // In this order points are scaled first and then moved, which keeps the offset in item units.
    placing.translate(placed.x(), placed.y());
    placing.scale(scale, scale);
    QBrush brush(_picture);
    brush.setTransform(placing);
    painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter->setPen(Qt::NoPen);
    painter->setBrush(brush);
    QPainterPath shape;
    if (_radius < 0)
        shape.addEllipse(bounds);
    else
        shape.addRoundedRect(bounds, _radius, _radius);
    painter->drawPath(shape);
}

void RoundImage::setRadius(qreal radius)
{
    // Shifted by 1 because qFuzzyCompare is of no use when one value is 0, a valid radius for
    // square corners.
    if (qFuzzyCompare(1 + _radius, 1 + radius))
        return;
    _radius = radius;
    Q_EMIT radiusChanged();
    update();
}

} // namespace tovana
