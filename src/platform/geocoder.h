#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <stdexcept>

namespace tovana {

// One place a geocoder knows: a name to show and its point.
struct GeoPlace
{
    QString name;
    double latitude = 0;
    double longitude = 0;

    friend bool operator==(const GeoPlace &, const GeoPlace &) = default;
};

// A lookup that found nothing usable: no host, no answer, a refused or
// unreadable answer.
class GeocoderError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Place names for points and points for typed text. The real one is a JSON
// service whose host is a setting; tests use FakeGeocoder. Both lookups raise
// GeocoderError on failure.
class Geocoder : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Candidate places for typed text (a city, a postcode, an address).
    virtual QCoro::Task<QList<GeoPlace>> search(QString text) = 0;
    // A short name for the place at a point.
    virtual QCoro::Task<QString> reverse(double latitude, double longitude) = 0;
};

// A geocoder for tests: every lookup is recorded and waits until the test
// answers it, so answers can come late and out of order.
class FakeGeocoder final : public Geocoder
{
    Q_OBJECT
public:
    using Geocoder::Geocoder;

    struct Lookup
    {
        QString text;        // a search's text
        double latitude = 0; // a reverse lookup's point
        double longitude = 0;
        bool reverse = false;
    };

    QCoro::Task<QList<GeoPlace>> search(QString text) override;
    QCoro::Task<QString> reverse(double latitude, double longitude) override;

    [[nodiscard]] const QList<Lookup> &lookups() const { return _lookups; }
    // Lookups asked and not yet answered.
    [[nodiscard]] int pending() const { return static_cast<int>(_open.size()); }
    // Answers the index-th lookup (in the order they were asked).
    void answerSearch(int index, const QList<GeoPlace> &places);
    void answerReverse(int index, const QString &name);
    void fail(int index, const QString &message = QStringLiteral("no answer"));

Q_SIGNALS:
    void answered(int index);

private:
    struct Answer
    {
        bool ok = false;
        QList<GeoPlace> places;
        QString name;
        QString error;
    };
    QCoro::Task<Answer> waitFor(int index);
    void settle(int index, Answer answer);

    QList<Lookup> _lookups;
    QSet<int> _open;
    QHash<int, Answer> _answers;
};

} // namespace tovana
