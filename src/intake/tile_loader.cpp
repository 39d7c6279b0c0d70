/*
 * Moves each wanted tile from a network request, through decoding on a worker thread, into a
 * memory cache, and announces it with tileReady. A tile's packed key ties the stages together: it
 * marks a request under way, a decoded image or a failure. The view calls want() with its whole
 * current set, which cancels the rest before fetching what is lacking. A generation counter,
 * raised when the template changes, lets late decodes be recognised and dropped.
 */
#include "tile_loader.h"

#include "foundation/api_error.h"
#include "map_hosts.h"
#include "platform/network_manager.h"

#include <QFutureWatcher>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

namespace tovana {

Q_LOGGING_CATEGORY(lcTiles, "tovana.intake.tiles")

namespace {
constexpr qint64 kDiskCacheBytes = 64LL * 1024 * 1024;
constexpr qint64 kLargestTileBytes = 1024 * 1024;

QImage decodeTile(const QByteArray &bytes)
{
    QImage image;
    if (!image.loadFromData(bytes))
        return {};
    // QPainter draws premultiplied ARGB fastest, and converting here keeps that work off the UI
    // thread.
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
} // namespace

TileLoader::TileLoader(QObject *parent, const QString &cacheDirectory, int maxTiles)
    : QObject(parent)
    , _manager(createNetworkManager(RedirectRule::SameOrigin, this))
    , _tiles(maxTiles)
{
    auto *disk = new QNetworkDiskCache(_manager);
    disk->setCacheDirectory(cacheDirectory.isEmpty()
                                ? QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + u"/map-tiles"_s
                                : cacheDirectory);
    disk->setMaximumCacheSize(kDiskCacheBytes);
    _manager->setCache(disk);
}

TileLoader::~TileLoader()
{
    ++_generation;
    for (auto *reply : std::as_const(_replies)) {
        // abort() emits finished at once; still connected, it would run finished() and change
        // _replies in the middle of this loop.
        reply->disconnect(this);
        reply->abort();
    }
}

void TileLoader::setUrlTemplate(const QString &urlTemplate)
{
    if (_template == urlTemplate)
        return;
    _template = urlTemplate;
    // A decode already running cannot be aborted like a reply, so its result is recognised by its
    // older generation.
    ++_generation;
    for (auto *reply : std::as_const(_replies)) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    _replies.clear();
    _tiles.clear();
    _failed.clear();
}

quint64 TileLoader::keyOf(mercator::TileIndex tile)
{
    // The level sits in the top byte, the column in bits 28 to 55 and the row below. Column and
    // row must lie in 0 to 2^28 - 1, so wrap the column first, or keys overlap.
    return (quint64(tile.z) << 56) | (quint64(quint32(tile.x)) << 28) | quint64(quint32(tile.y));
}

const QImage *TileLoader::tile(mercator::TileIndex tile) const
{
    // The cache owns the image and a later insert may evict it, so use the pointer at once and do
    // not keep it. The lookup also marks the tile as recently used.
    return _tiles.object(keyOf(tile));
}

void TileLoader::want(const QList<mercator::TileIndex> &tiles)
{
    QSet<quint64> wanted;
    for (const auto &t : tiles)
        wanted.insert(keyOf(t));
    for (auto it = _replies.begin(); it != _replies.end();) {
        if (wanted.contains(it.key())) {
            ++it;
            continue;
        }
        it.value()->disconnect(this);
        it.value()->abort();
        it.value()->deleteLater();
        it = _replies.erase(it);
    }
    if (_template.isEmpty())
        return;
    for (const auto &t : tiles) {
        const auto key = keyOf(t);
        // A failed tile is not asked for again until the template changes, so repeated refreshes
        // do not hammer the host.
        if (!_tiles.contains(key) && !_replies.contains(key) && !_failed.contains(key))
            fetch(t);
    }
}

void TileLoader::fetch(mercator::TileIndex tile)
{
    QString address = _template;
    address.replace(u"{z}"_s, QString::number(tile.z))
        .replace(u"{x}"_s, QString::number(tile.x))
        .replace(u"{y}"_s, QString::number(tile.y));
    QNetworkRequest request{QUrl(address)};
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(MapHosts::kUserAgent));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    const auto key = keyOf(tile);
    auto *reply = _manager->get(request);
    _replies.insert(key, reply);
    connect(reply, &QNetworkReply::finished, this, [this, key, reply] { finished(key, reply); });
}

void TileLoader::finished(quint64 key, QNetworkReply *reply)
{
    reply->deleteLater();
    if (_replies.value(key) != reply)
        return;
    _replies.remove(key);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || !kOnlyOk.accepts(status)) {
        // A cancelled request says nothing about the tile, so it stays eligible for a later
        // want().
        if (reply->error() != QNetworkReply::OperationCanceledError)
            _failed.insert(key);
        qCDebug(lcTiles) << "tile failed" << status << reply->errorString();
        return;
    }
    const auto bytes = reply->read(kLargestTileBytes);
    auto *watcher = new QFutureWatcher<QImage>(this);
    const int generation = _generation;
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, key, generation] {
        watcher->deleteLater();
        if (generation != _generation)
            return;
        const auto image = watcher->result();
        if (image.isNull()) {
            _failed.insert(key);
            return;
        }
        // The cache takes ownership. Each image has the default cost of 1, so the cache limit
        // counts tiles, not bytes.
        _tiles.insert(key, new QImage(image));
        Q_EMIT tileReady(key);
    });
    watcher->setFuture(QtConcurrent::run(decodeTile, bytes));
}

} // namespace tovana
