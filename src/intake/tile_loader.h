#pragma once

#include "web_mercator.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

namespace tovana {

// Fetches and keeps map tiles: requests go through a manager with the
// same-origin redirect rule, a disk cache and our User-Agent; answers are
// decoded off the UI thread and kept in a memory cache of decoded tiles.
// Only the tiles a view asks for are fetched; a request the view no longer
// wants is cancelled.
class TileLoader : public QObject
{
    Q_OBJECT
public:
    // cacheDirectory empty: the user's cache folder; maxTiles decoded tiles
    // stay in memory.
    explicit TileLoader(QObject *parent = nullptr, const QString &cacheDirectory = {}, int maxTiles = 256);
    ~TileLoader() override;

    // "…/{z}/{x}/{y}.png"; changing it forgets every tile.
    void setUrlTemplate(const QString &urlTemplate);
    [[nodiscard]] QString urlTemplate() const { return _template; }

    [[nodiscard]] static quint64 keyOf(mercator::TileIndex tile);
    // The decoded tile, or nullptr when it is not here yet.
    [[nodiscard]] const QImage *tile(mercator::TileIndex tile) const;
    // Fetches these tiles (those not here or on their way) and cancels
    // requests for any others.
    void want(const QList<mercator::TileIndex> &tiles);

    [[nodiscard]] int inFlight() const { return static_cast<int>(_replies.size()); }
    [[nodiscard]] int cachedTiles() const { return _tiles.size(); }
    [[nodiscard]] int failedTiles() const { return static_cast<int>(_failed.size()); }

Q_SIGNALS:
    void tileReady(quint64 key);

private:
    void fetch(mercator::TileIndex tile);
    void finished(quint64 key, QNetworkReply *reply);

    QNetworkAccessManager *_manager = nullptr;
    QString _template;
    QHash<quint64, QNetworkReply *> _replies;
    QCache<quint64, QImage> _tiles;
    QSet<quint64> _failed;
    int _generation = 0;
};

} // namespace tovana
