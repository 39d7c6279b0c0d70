#pragma once

#include "platform/geocoder.h"

#include <QJsonObject>

namespace tovana {

class Clock;

// The geocoder over a search-and-reverse JSON service at a configured
// origin: GET "/search?q=…&format=json" answers a list of places
// ({"name", "display_name", "lat", "lon"}), GET "/reverse?lat=…&lon=…&format=json"
// one place with its "address" parts. It sends our User-Agent and at most one
// request a second (later ones wait their turn on the Clock). What is asked
// reaches the log only in a developer build.
class HttpGeocoder final : public Geocoder
{
    Q_OBJECT
public:
    HttpGeocoder(QString origin, Clock &clock, QObject *parent = nullptr);

    QCoro::Task<QList<GeoPlace>> search(QString text) override;
    QCoro::Task<QString> reverse(double latitude, double longitude) override;

    // The short name of one answer: the district and town from its address
    // parts, else its own name, else the first two parts of its full name.
    // Plain text, at most 120 characters; empty when nothing fits.
    [[nodiscard]] static QString shortName(const QJsonObject &place);
    // The candidates of a search answer; entries without a point are skipped.
    [[nodiscard]] static QList<GeoPlace> placesOf(const QByteArray &body);

    static constexpr qint64 kMinimumSpacingMs = 1000;
    static constexpr qint64 kTimeLimitMs = 10000;
    static constexpr int kMaxCandidates = 8;

private:
    QCoro::Task<QByteArray> get(QString pathAndQuery);

    QString _origin;
    Clock &_clock;
    qint64 _nextSlotMs = 0;
};

} // namespace tovana
