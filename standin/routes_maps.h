#pragma once

#include "standin_backend.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace tovana::standin {

// Map tiles and a geocoder for the location picker. Tiles are drawn on the
// fly (a grid, each tile's z/x/y and the gazetteer's places); search and
// reverse lookups answer from a small gazetteer in the shape of a common
// search-and-reverse JSON service. Failures and delays can be scripted.
//
//   GET /maps/tiles/{z}/{x}/{y}.png
//   GET /maps/geocode/search?q=…&format=json
//   GET /maps/geocode/reverse?lat=…&lon=…&format=json
class MapsArea : public RouteArea
{
public:
    struct Place
    {
        QString name;     // the place's own name ("Mission District")
        QString district; // empty for a town
        QString town;
        QString region;
        QString postcode;
        double latitude = 0;
        double longitude = 0;
    };

    explicit MapsArea(StandinBackend &backend);

    QList<Place> gazetteer;
    // Held back before each answer (real milliseconds).
    int tileDelayMs = 0;
    int searchDelayMs = 0;
    int reverseDelayMs = 0;
    // An answer status other than 200 for the lookups and the tiles.
    int searchStatus = 200;
    int reverseStatus = 200;
    int tileStatus = 200;

    int tileRequests = 0;
    QStringList searches;                  // the texts asked for
    QList<QPair<double, double>> reverses; // the points asked about
    QByteArray lastUserAgent;

    // A tile's PNG bytes (drawn once, then kept).
    [[nodiscard]] QByteArray tilePng(int z, int x, int y);

private:
    [[nodiscard]] QJsonObject placeJson(const Place &place) const;

    StandinBackend &_backend;
    QHash<QString, QByteArray> _drawn;
};

} // namespace tovana::standin
