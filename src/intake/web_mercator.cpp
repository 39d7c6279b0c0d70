/*
 * Converts between degrees, world pixels and tile indices in the spherical Mercator projection.
 * The conversions scale by worldSize, so a pixel position means something only together with the
 * zoom it was computed for. Latitudes are clamped before they are projected, while longitudes are
 * folded only on the way back from pixels, so a map can run past the edge of the world and still
 * yield a valid point. All functions are pure and share no state.
 */
#include "web_mercator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tovana::mercator {

// Doubles with each zoom level and accepts fractions: 256 at zoom 0, 1024 at zoom 2, about 362 at
// zoom 0.5.
double worldSize(double zoom)
{
    return kTileSize * std::exp2(zoom);
}

double clampLatitude(double latitude)
{
    return std::clamp(latitude, -kMaxLatitude, kMaxLatitude);
}

// Values already in range return unchanged, so 180 stays 180, whereas 540 folds to -180.
double wrapLongitude(double longitude)
{
    if (longitude >= -180.0 && longitude <= 180.0)
        return longitude;
    double wrapped = std::fmod(longitude + 180.0, 360.0);
    // fmod keeps the sign of its first argument: -190 gives -10 here, becomes 350, and ends as
    // 170.
    if (wrapped < 0)
        wrapped += 360.0;
    return wrapped - 180.0;
}

QPointF toWorldPixel(GeoPoint point, double zoom)
{
    const double size = worldSize(zoom);
    // The clamp keeps tan and 1/cos finite, as the projection runs to infinity at the poles.
    const double latitude = clampLatitude(point.latitude) * std::numbers::pi / 180.0;
    // Longitude is not wrapped here: 190 lands to the right of the world's edge, at x greater than
    // size.
    const double x = (point.longitude + 180.0) / 360.0 * size;
    const double y = (1.0 - std::log(std::tan(latitude) + 1.0 / std::cos(latitude)) / std::numbers::pi) / 2.0 * size;
    return {x, y};
}

GeoPoint fromWorldPixel(QPointF pixel, double zoom)
{
    const double size = worldSize(zoom);
    // Rows above or below the world stick to its edge: y = 0 makes n equal pi, which is the
    // maximum latitude.
    const double y = std::clamp(pixel.y(), 0.0, size);
    const double n = std::numbers::pi - 2.0 * std::numbers::pi * y / size;
    const double latitude = 180.0 / std::numbers::pi * std::atan(std::sinh(n));
    const double longitude = wrapLongitude(pixel.x() / size * 360.0 - 180.0);
    return {clampLatitude(latitude), longitude};
}

TileIndex tileAt(GeoPoint point, int zoom)
{
    const auto pixel = toWorldPixel(point, zoom);
    // Longitude 180 falls exactly on the world's right edge, one column too far, so the index is
    // clamped: at zoom 1 its x is 512, column 2, which becomes 1. The shift needs a zoom from 0 to
    // 30.
    const int last = (1 << zoom) - 1;
    return {zoom, std::clamp(static_cast<int>(std::floor(pixel.x() / kTileSize)), 0, last),
            std::clamp(static_cast<int>(std::floor(pixel.y() / kTileSize)), 0, last)};
}

int wrapTileX(int x, int zoom)
{
    const int count = 1 << zoom;
    // The remainder of a negative number is negative in C++, hence the second step: column -1 at
    // zoom 2 gives -1, then 3.
    return ((x % count) + count) % count;
}

// Mercator stretches the map by 1/cos(latitude), so a pixel covers less ground away from the
// equator: half as much at 60 degrees. Each zoom level halves it again.
double metresPerPixel(double latitude, double zoom)
{
    return kEquatorMetresPerPixel * std::cos(clampLatitude(latitude) * std::numbers::pi / 180.0) / std::exp2(zoom);
}

} // namespace tovana::mercator
