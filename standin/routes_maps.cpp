/*
 * Serves map tiles, place search and reverse lookup from one small in-memory list of places, with
 * no outside map service. The tile route draws each picture on first request and keeps it; the two
 * lookup routes scan the list and share one JSON form for a place. The handlers record what was
 * asked before applying the configured failure status, so tests can see requests that were made to
 * fail. Delays are set only on the answers that get past those failures.
 */
#include "routes_maps.h"

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QJsonArray>
#include <QPainter>

#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

namespace tovana::standin {

namespace {
// Used both for the projection and for the image size; the two must agree or places would land on
// the wrong spot.
constexpr int kTilePixels = 256;
// Reverse lookup finds nothing at this distance or beyond.
constexpr double kNearestPlaceKm = 40;

// Web Mercator position in pixels, counted from the world's north-west corner. The world is 256 *
// 2^zoom pixels wide, so latitude 0, longitude 0 is (128, 128) at zoom 0 and (256, 256) at zoom 1.
QPointF worldPixelOf(double latitude, double longitude, int zoom)
{
    const double size = kTilePixels * std::exp2(zoom);
    // The projection runs to infinity at the poles. This limit is where the map becomes square,
    // which keeps y between 0 and size.
    const double lat = std::clamp(latitude, -85.05112878, 85.05112878) * std::numbers::pi / 180.0;
    return {(longitude + 180.0) / 360.0 * size,
            (1.0 - std::log(std::tan(lat) + 1.0 / std::cos(lat)) / std::numbers::pi) / 2.0 * size};
}

// Great-circle distance by the haversine formula, on a sphere of 6371 km radius.
double distanceKm(double lat1, double lon1, double lat2, double lon2)
{
    const double rad = std::numbers::pi / 180.0;
    const double dLat = (lat2 - lat1) * rad;
    const double dLon = (lon2 - lon1) * rad;
    const double a = std::sin(dLat / 2) * std::sin(dLat / 2)
                     + std::cos(lat1 * rad) * std::cos(lat2 * rad) * std::sin(dLon / 2) * std::sin(dLon / 2);
    return 6371.0 * 2 * std::atan2(std::sqrt(a), std::sqrt(1 - a));
}
} // namespace

// The order of the list matters: search returns matches in this order up to its cap, and reverse
// lookup prefers the earlier of two equally near places. An empty second field marks a whole town;
// a filled one marks a district, which tiles label only from zoom 12.
MapsArea::MapsArea(StandinBackend &backend)
    : gazetteer{
          {u"San Francisco"_s, {}, u"San Francisco"_s, u"California"_s, u"94103"_s, 37.7749, -122.4194},
          {u"Mission District"_s, u"Mission District"_s, u"San Francisco"_s, u"California"_s, u"94110"_s, 37.7599,
           -122.4148},
          {u"North Beach"_s, u"North Beach"_s, u"San Francisco"_s, u"California"_s, u"94133"_s, 37.8061, -122.4103},
          {u"Sunset District"_s, u"Sunset District"_s, u"San Francisco"_s, u"California"_s, u"94122"_s, 37.7531,
           -122.4946},
          {u"Oakland"_s, {}, u"Oakland"_s, u"California"_s, u"94612"_s, 37.8044, -122.2712},
          {u"Berkeley"_s, {}, u"Berkeley"_s, u"California"_s, u"94704"_s, 37.8715, -122.2730},
          {u"Palo Alto"_s, {}, u"Palo Alto"_s, u"California"_s, u"94301"_s, 37.4419, -122.1430},
          {u"San Jose"_s, {}, u"San Jose"_s, u"California"_s, u"95113"_s, 37.3382, -121.8863},
          {u"Sausalito"_s, {}, u"Sausalito"_s, u"California"_s, u"94965"_s, 37.8591, -122.4853},
          {u"Austin"_s, {}, u"Austin"_s, u"Texas"_s, u"78701"_s, 30.2672, -97.7431},
          {u"Chicago"_s, {}, u"Chicago"_s, u"Illinois"_s, u"60602"_s, 41.8781, -87.6298},
          {u"Brooklyn"_s, u"Brooklyn"_s, u"New York"_s, u"New York"_s, u"11201"_s, 40.6782, -73.9442},
          {u"New York"_s, {}, u"New York"_s, u"New York"_s, u"10007"_s, 40.7128, -74.0060},
          {u"London"_s, {}, u"London"_s, u"England"_s, u"WC2N 5DU"_s, 51.5074, -0.1278},
      }
    , _backend(backend)
{
    auto &http = _backend.http();

    http.route("GET", u"/maps/tiles/{z}/{x}/{y}"_s, [this](const Request &r) {
        // Counts every request that arrives, including bad coordinates and configured failures.
        ++tileRequests;
        lastUserAgent = r.header("user-agent");
        bool okZ = false, okX = false, okY = false;
        const int z = r.params.value(u"z"_s).toInt(&okZ);
        const int x = r.params.value(u"x"_s).toInt(&okX);
        auto yText = r.params.value(u"y"_s);
        // The last path part may carry the file ending: "1583.png" is read as 1583.
        if (yText.endsWith(u".png"_s))
            yText.chop(4);
        const int y = yText.toInt(&okY);
        // Zoom z has 2^z tiles each way, so zoom 2 accepts 0 to 3. The range check on z must stay
        // ahead of the shifts, which are undefined for negative or too large counts.
        if (!okZ || !okX || !okY || z < 0 || z > 19 || x < 0 || y < 0 || x >= (1 << z) || y >= (1 << z))
            return Response::error(404, u"No such tile"_s);
        if (tileStatus != 200)
            return Response::error(tileStatus, u"Tiles unavailable"_s);
        auto response = Response::text(tilePng(z, x, y), 200, "image/png");
        response.withHeader("Cache-Control", "public, max-age=86400");
        response.delayMs = tileDelayMs;
        return response;
    });

    http.route("GET", u"/maps/geocode/search"_s, [this](const Request &r) {
        lastUserAgent = r.header("user-agent");
        const auto text = r.query.queryItemValue(u"q"_s, QUrl::FullyDecoded).trimmed();
        // The trimmed text is recorded even when it is empty or the search is set to fail.
        searches.append(text);
        if (searchStatus != 200)
            return Response::error(searchStatus, u"Search unavailable"_s);
        QJsonArray found;
        for (const auto &place : std::as_const(gazetteer)) {
            // Every string contains the empty string, so without the first test an empty query
            // would match all places. Postcodes match only from their start: "941" finds San
            // Francisco and its three districts, but not Oakland's 94612.
            const bool hit = !text.isEmpty()
                             && (place.name.contains(text, Qt::CaseInsensitive)
                                 || place.town.contains(text, Qt::CaseInsensitive)
                                 || place.postcode.startsWith(text, Qt::CaseInsensitive));
            if (hit && found.size() < 8)
                found.append(placeJson(place));
        }
        auto response = Response::json(found);
        response.delayMs = searchDelayMs;
        return response;
    });

    http.route("GET", u"/maps/geocode/reverse"_s, [this](const Request &r) {
        lastUserAgent = r.header("user-agent");
        bool okLat = false, okLon = false;
        const double lat = r.query.queryItemValue(u"lat"_s).toDouble(&okLat);
        const double lon = r.query.queryItemValue(u"lon"_s).toDouble(&okLon);
        // Tests the parse flags and not the values, since 0 is a valid coordinate.
        if (!okLat || !okLon)
            return Response::error(400, u"lat and lon are required"_s);
        reverses.append({lat, lon});
        if (reverseStatus != 200)
            return Response::error(reverseStatus, u"Reverse lookup unavailable"_s);
        const Place *nearest = nullptr;
        // Starting at the cutoff makes it part of the search: a place must be closer than 40 km to
        // be chosen at all, and each later one must beat the best so far.
        double best = kNearestPlaceKm;
        for (const auto &place : std::as_const(gazetteer)) {
            const double d = distanceKm(lat, lon, place.latitude, place.longitude);
            if (d < best) {
                best = d;
                nearest = &place;
            }
        }
        // Finding no place is an ordinary JSON answer with an "error" key, not a failure status.
        auto response = nearest ? Response::json(placeJson(*nearest))
                                : Response::json(QJsonObject{{u"error"_s, u"Unable to geocode"_s}});
        response.delayMs = reverseDelayMs;
        return response;
    });
}

// Coordinates go out as texts with four decimals, so -122.273 becomes "-122.2730". The display
// name skips the town when it equals the name: "Oakland, California", but "Mission District, San
// Francisco, California".
QJsonObject MapsArea::placeJson(const Place &place) const
{
    QJsonObject address{{u"city"_s, place.town}, {u"state"_s, place.region}, {u"postcode"_s, place.postcode}};
    if (!place.district.isEmpty())
        address.insert(u"suburb"_s, place.district);
    QStringList full{place.name};
    if (place.name != place.town)
        full.append(place.town);
    full.append(place.region);
    return QJsonObject{{u"name"_s, place.name},
                       {u"display_name"_s, full.join(u", "_s)},
                       {u"lat"_s, QString::number(place.latitude, 'f', 4)},
                       {u"lon"_s, QString::number(place.longitude, 'f', 4)},
                       {u"address"_s, address}};
}

// Pictures are cached by zoom, x and y alone, so a change to the gazetteer does not show on tiles
// already drawn.
QByteArray MapsArea::tilePng(int z, int x, int y)
{
    const auto key = u"%1/%2/%3"_s.arg(z).arg(x).arg(y);
    if (const auto it = _drawn.constFind(key); it != _drawn.cend())
        return *it;

    QImage image(kTilePixels, kTilePixels, QImage::Format_RGB32);
    image.fill(QColor(0xee, 0xea, 0xe2));
    QPainter painter(&image);
    // Parks and water in a pattern that continues across tiles.
    const qint64 seed = (qint64(x) * 73856093) ^ (qint64(y) * 19349663) ^ (qint64(z) * 83492791);
    // The seed depends only on the coordinates, so a tile looks the same each time it is drawn.
    // Tile 0/0/0 has seed 0 and gets the green patch but not the blue one.
    if (seed % 5 == 0)
        painter.fillRect(QRect(32, 140, 120, 80), QColor(0xc8, 0xe6, 0xc0));
    if (seed % 7 == 1)
        painter.fillRect(QRect(150, 20, 90, 70), QColor(0xaa, 0xd3, 0xdf));
    // Streets every 64 pixels, a main road along the tile's middle.
    painter.setPen(QPen(Qt::white, 3));
    // Lines fall at 32, 96, 160 and 224. Starting half a step in keeps the spacing even across
    // tiles, as 224 to the next tile's 32 is again 64.
    for (int i = 32; i < kTilePixels; i += 64) {
        painter.drawLine(i, 0, i, kTilePixels);
        painter.drawLine(0, i, kTilePixels, i);
    }
    painter.setPen(QPen(QColor(0xf7, 0xd8, 0x8c), 6));
    painter.drawLine(0, 128, kTilePixels, 128);
    // The tile's edge and its coordinates.
    painter.setPen(QPen(QColor(0xc4, 0xbd, 0xb0), 1));
    // A one-pixel outline reaches one pixel past the given size, so the subtraction keeps the
    // right and bottom edges inside the image.
    painter.drawRect(0, 0, kTilePixels - 1, kTilePixels - 1);
    QFont font;
    font.setPixelSize(11);
    painter.setFont(font);
    painter.setPen(QColor(0x6b, 0x72, 0x80));
    painter.drawText(QRect(6, 4, 200, 16), Qt::AlignLeft | Qt::AlignVCenter, u"%1/%2/%3"_s.arg(z).arg(x).arg(y));
    // The gazetteer's places that fall on this tile (a label may run over the edge).
    font.setPixelSize(13);
    font.setBold(true);
    painter.setFont(font);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const auto &place : std::as_const(gazetteer)) {
        if (!place.district.isEmpty() && z < 12)
            continue;
        const auto world = worldPixelOf(place.latitude, place.longitude, z);
        // Subtracting the tile's own origin turns world pixels into image pixels: world x 300 on
        // tile column 1 is 300 - 256 = 44.
        const QPointF at(world.x() - x * kTilePixels, world.y() - y * kTilePixels);
        // The wide left margin admits places whose dot lies on the neighbouring tile but whose
        // label runs into this one. At x = -50 the dot is clipped away and the rest of the name is
        // still drawn.
        if (at.x() < -120 || at.x() > kTilePixels + 4 || at.y() < -10 || at.y() > kTilePixels + 10)
            continue;
        // Reset for each place, because the label below sets a pen that would outline the next
        // dot.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x37, 0x41, 0x51));
        painter.drawEllipse(at, 4, 4);
        painter.setPen(QColor(0x1f, 0x29, 0x37));
        painter.drawText(at + QPointF(7, 5), place.name);
    }
    // Finishes painting before the image is encoded.
    painter.end();

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // Bounds memory by dropping the whole cache, which never holds more than 4097 tiles. Dropped
    // tiles are simply drawn again on their next request.
    if (_drawn.size() > 4096)
        _drawn.clear();
    _drawn.insert(key, bytes);
    return bytes;
}

} // namespace tovana::standin
