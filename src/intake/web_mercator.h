#pragma once

#include <QPointF>

namespace tovana::mercator {

// The spherical Web-Mercator projection that raster tile servers use: the
// world at zoom z is a square of 256 * 2^z pixels, x growing eastwards from
// longitude -180, y growing southwards from latitude +85.0511.

inline constexpr int kTileSize = 256;
inline constexpr double kMaxLatitude = 85.05112878;
inline constexpr int kMinZoom = 0;
inline constexpr int kMaxZoom = 19;
// Metres per pixel at the equator at zoom 0 (the earth's circumference / 256).
inline constexpr double kEquatorMetresPerPixel = 156543.03392804097;

struct GeoPoint
{
    double latitude = 0;
    double longitude = 0;
};

struct TileIndex
{
    int z = 0;
    int x = 0;
    int y = 0;
    friend bool operator==(const TileIndex &, const TileIndex &) = default;
};

// The size of the world in pixels at a (fractional) zoom.
[[nodiscard]] double worldSize(double zoom);
[[nodiscard]] double clampLatitude(double latitude);
// Longitude folded into -180 .. 180.
[[nodiscard]] double wrapLongitude(double longitude);
// A point's position in the world's pixels at a zoom.
[[nodiscard]] QPointF toWorldPixel(GeoPoint point, double zoom);
// The point at a world pixel (x wraps around the world, y is clamped to it).
[[nodiscard]] GeoPoint fromWorldPixel(QPointF pixel, double zoom);
// The tile holding a point at a whole zoom level.
[[nodiscard]] TileIndex tileAt(GeoPoint point, int zoom);
// A tile column folded into the world (0 .. 2^z - 1).
[[nodiscard]] int wrapTileX(int x, int zoom);
// Ground metres covered by one pixel at a latitude and zoom.
[[nodiscard]] double metresPerPixel(double latitude, double zoom);

} // namespace tovana::mercator
