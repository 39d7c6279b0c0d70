#pragma once

#include <QString>

namespace tovana {

class KeyValueStore;

// Where the map's tiles and the geocoder come from. Neither host is built in:
// both are settings, empty by default, and without them the picker shows
// that the map is unavailable. A setting holds a host name (served over
// https); a developer build also takes a full "http://" origin on loopback,
// which is how scripts/run points both at the stand-in.
class MapHosts
{
public:
    static constexpr auto kTileHostSetting = "map_tile_host";
    static constexpr auto kGeocoderHostSetting = "geocoder_host";
    // Developer builds read these when the setting is empty.
    static constexpr auto kTileHostVariable = "TOVANA_MAP_TILE_HOST";
    static constexpr auto kGeocoderHostVariable = "TOVANA_GEOCODER_HOST";
    // What every tile and geocoder request names itself as.
    static constexpr auto kUserAgent = "TovanaTileMapView (com.tovana_ai_mobile)";

    // The origin (with any path, no trailing slash) a setting's value stands
    // for, or empty when it names nothing usable.
    [[nodiscard]] static QString originFor(const QString &value, bool developerBuild);

    [[nodiscard]] static QString tileOrigin(const KeyValueStore &settings);
    [[nodiscard]] static QString geocoderOrigin(const KeyValueStore &settings);
    // The tile address template: origin + "/{z}/{x}/{y}.png".
    [[nodiscard]] static QString tileUrlTemplate(const QString &origin);
};

} // namespace tovana
