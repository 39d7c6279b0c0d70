/*
 * Turns text into candidate places, and a point into a short name, by HTTP GET requests that
 * answer in JSON. Both lookups build a query and go through get(), which spaces the requests out
 * on the clock and turns transport failures and error replies into GeocoderError. The bodies are
 * then read by static functions, so a lookup whose request is already on its way touches no member
 * after it resumes. Names from the service are stripped and shortened before they are handed out.
 */
#include "http_geocoder.h"

#include "foundation/api_error.h"
#include "foundation/env_config.h"
#include "foundation/request_pipeline.h"
#include "map_hosts.h"
#include "platform/clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace tovana {

Q_LOGGING_CATEGORY(lcGeocoder, "tovana.intake.geocoder")

namespace {
// Format characters such as zero-width and direction marks are invisible but would count towards
// the length, so they go first. A text of 130 code units becomes its first 119 plus the ellipsis,
// exactly 120.
QString plainPlaceText(QString text)
{
    text.removeIf([](QChar c) { return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format; });
    text = text.simplified();
    if (text.size() > 120)
        text = text.left(119) + u'…';
    return text;
}

std::optional<double> coordinateOf(const QJsonValue &value, double limit)
{
    bool ok = value.isDouble();
    double number = value.toDouble();
    if (value.isString())
        number = value.toString().toDouble(&ok);
    if (!ok || !std::isfinite(number) || std::abs(number) > limit)
        return std::nullopt;
    return number;
}

// The order of the keys is the order of preference. A missing key, a value that is not a string
// and a blank string all count as absent and let the next key try.
QString firstOf(const QJsonObject &object, std::initializer_list<const char16_t *> keys)
{
    for (const auto *key : keys) {
        const auto value = object.value(QString::fromUtf16(key)).toString().trimmed();
        if (!value.isEmpty())
            return value;
    }
    return {};
}
} // namespace

HttpGeocoder::HttpGeocoder(QString origin, Clock &clock, QObject *parent)
    : Geocoder(parent)
    , _origin(std::move(origin))
    , _clock(clock)
{
}

QString HttpGeocoder::shortName(const QJsonObject &place)
{
    const auto address = place.value(u"address"_s).toObject();
    const auto district = firstOf(address, {u"neighbourhood", u"suburb", u"quarter"});
    const auto town = firstOf(address, {u"city", u"town", u"village", u"municipality"});
    // A suburb "Mitte" and a city "Berlin" give "Mitte, Berlin"; with just one of them, that one
    // stands alone.
    QString name;
    if (!district.isEmpty() && !town.isEmpty())
        name = district + u", "_s + town;
    else if (!town.isEmpty() || !district.isEmpty())
        name = town.isEmpty() ? district : town;
    if (name.isEmpty())
        name = place.value(u"name"_s).toString().trimmed();
    if (name.isEmpty()) {
        const auto parts = place.value(u"display_name"_s).toString().split(u',', Qt::SkipEmptyParts);
        QStringList kept;
        for (const auto &part : parts.mid(0, 2))
            kept.append(part.trimmed());
        name = kept.join(u", "_s);
    }
    return plainPlaceText(name);
}

QList<GeoPlace> HttpGeocoder::placesOf(const QByteArray &body)
{
    QList<GeoPlace> places;
    const auto document = QJsonDocument::fromJson(body);
    if (!document.isArray())
        throw GeocoderError("the search answer is no list");
    for (const auto &entry : document.array()) {
        const auto object = entry.toObject();
        const auto latitude = coordinateOf(object.value(u"lat"_s), 90);
        const auto longitude = coordinateOf(object.value(u"lon"_s), 180);
        auto name = plainPlaceText(object.value(u"display_name"_s).toString());
        if (name.isEmpty())
            name = shortName(object);
        // An entry that is not an object reads as an empty one and ends here too. Skipped entries
        // do not count towards kMaxCandidates.
        if (!latitude || !longitude || name.isEmpty())
            continue;
        places.append({name, *latitude, *longitude});
        if (places.size() == kMaxCandidates)
            break;
    }
    return places;
}

QCoro::Task<QByteArray> HttpGeocoder::get(QString pathAndQuery)
{
    if (_origin.isEmpty())
        throw GeocoderError("no geocoder host is set");
    // One request a second: each takes the next free slot and waits for it.
    const qint64 now = _clock.nowMs();
    // The slot is taken before the wait, so overlapping calls queue up behind each other. With
    // three calls at 5000 and no earlier slot, the first goes at once, the second sleeps 1000 ms
    // and the third 2000 ms.
    const qint64 slot = std::max(now, _nextSlotMs);
    _nextSlotMs = slot + kMinimumSpacingMs;
    if (slot > now) {
        // The geocoder goes with its screen, which may close while this waits.
        QPointer<HttpGeocoder> self(this);
        co_await _clock.sleep(slot - now);
        if (!self)
            throw GeocoderError("the geocoder is gone");
    }

    ApiRequest request{
        "GET",
        QUrl(_origin + pathAndQuery),
        {{u"User-Agent"_s, QString::fromLatin1(MapHosts::kUserAgent)}, {u"Accept"_s, u"application/json"_s}},
        std::nullopt};
    HttpResponse response;
    try {
        response = co_await RequestPipeline::send(request, RetryPolicy::single(kTimeLimitMs));
    } catch (const std::exception &error) {
        throw GeocoderError(ReplyMapper::fromException(error).message.toStdString());
    }
    if (const auto error = ReplyMapper::fromResponse(response, {u"error"_s, u"message"_s}))
        throw GeocoderError(error->message.isEmpty() ? "the geocoder refused" : error->message.toStdString());
    co_return response.body;
}

QCoro::Task<QList<GeoPlace>> HttpGeocoder::search(QString text)
{
    QUrlQuery query;
    // QUrlQuery expects items that are already encoded and leaves '+' alone, so the text is
    // encoded first: "A & B" goes out as A%20%26%20B and cannot start another parameter.
    query.addQueryItem(u"q"_s, QString::fromUtf8(QUrl::toPercentEncoding(text.trimmed())));
    query.addQueryItem(u"format"_s, u"json"_s);
    query.addQueryItem(u"limit"_s, QString::number(kMaxCandidates));
    if (EnvConfig::isDeveloperBuild())
        qCDebug(lcGeocoder) << "search" << text;
    const auto body = co_await get(u"/search?"_s + query.toString(QUrl::FullyEncoded));
    co_return placesOf(body);
}

QCoro::Task<QString> HttpGeocoder::reverse(double latitude, double longitude)
{
    QUrlQuery query;
    // Fixed notation with six decimals; the default format would keep six significant digits and
    // write 0.00001 as 1e-05.
    query.addQueryItem(u"lat"_s, QString::number(latitude, 'f', 6));
    query.addQueryItem(u"lon"_s, QString::number(longitude, 'f', 6));
    query.addQueryItem(u"format"_s, u"json"_s);
    if (EnvConfig::isDeveloperBuild())
        qCDebug(lcGeocoder) << "reverse" << latitude << longitude;
    const auto body = co_await get(u"/reverse?"_s + query.toString(QUrl::FullyEncoded));
    const auto document = QJsonDocument::fromJson(body);
    // An error can also come inside a successful reply, as an object with an "error" key.
    if (!document.isObject() || document.object().contains(u"error"_s))
        throw GeocoderError("no place at that point");
    const auto name = shortName(document.object());
    if (name.isEmpty())
        throw GeocoderError("the place has no name");
    co_return name;
}

} // namespace tovana
