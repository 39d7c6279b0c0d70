#pragma once

#include "foundation/app_services.h"
#include "platform/geocoder.h"
#include "platform/position_provider.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>

namespace tovana {

class ClockTimer;

// The matching location picker's controller: the centre under the pin, the
// radius, the name of the place (looked up 100 ms after the map stops), the
// place search (500 ms after typing), the jump to the device position and the
// one confirmation into the connect screen's state (its confirmLocalPin).
//
// A lookup's answer counts only for the centre it was asked for and only
// while the page is shown; each lookup carries a number and any later move
// or lookup makes it stale.
class LocationMapPickerState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tovana::AppServices *services READ services WRITE setServices REQUIRED)
    // The object whose confirmLocalPin(latitude, longitude, name, radiusMiles) takes the choice.
    Q_PROPERTY(QObject *receiver READ receiver WRITE setReceiver)

    Q_PROPERTY(bool mapAvailable READ mapAvailable NOTIFY hostsChanged)
    Q_PROPERTY(bool searchAvailable READ searchAvailable NOTIFY hostsChanged)
    Q_PROPERTY(QString tileUrlTemplate READ tileUrlTemplate NOTIFY hostsChanged)

    Q_PROPERTY(double latitude READ latitude NOTIFY centerChanged)
    Q_PROPERTY(double longitude READ longitude NOTIFY centerChanged)
    Q_PROPERTY(double initialZoom READ initialZoom NOTIFY centerChanged)
    Q_PROPERTY(bool isMoving READ isMoving NOTIFY isMovingChanged)

    Q_PROPERTY(double radiusMiles READ radiusMiles NOTIFY radiusChanged)
    Q_PROPERTY(double radiusMetres READ radiusMetres NOTIFY radiusChanged)
    Q_PROPERTY(QString radiusLabel READ radiusLabel NOTIFY radiusChanged)
    Q_PROPERTY(bool showExtendedRange READ showExtendedRange NOTIFY radiusChanged)
    Q_PROPERTY(double sliderMaximum READ sliderMaximum NOTIFY radiusChanged)
    Q_PROPERTY(double sliderValue READ sliderValue NOTIFY radiusChanged)

    Q_PROPERTY(QString placeName READ placeName NOTIFY addressChanged)
    Q_PROPERTY(bool isLoadingAddress READ isLoadingAddress NOTIFY addressChanged)
    Q_PROPERTY(QString addressLine READ addressLine NOTIFY addressChanged)
    Q_PROPERTY(bool addressIsHint READ addressIsHint NOTIFY addressChanged)
    Q_PROPERTY(bool statusVisible READ statusVisible NOTIFY statusVisibleChanged)

    Q_PROPERTY(bool hasDevicePosition READ hasDevicePosition NOTIFY deviceChanged)
    Q_PROPERTY(double deviceLatitude READ deviceLatitude NOTIFY deviceChanged)
    Q_PROPERTY(double deviceLongitude READ deviceLongitude NOTIFY deviceChanged)
    Q_PROPERTY(bool isLocating READ isLocating NOTIFY isLocatingChanged)

    Q_PROPERTY(bool isSearchMode READ isSearchMode NOTIFY isSearchModeChanged)
    Q_PROPERTY(QString searchText READ searchText NOTIFY searchTextChanged)
    Q_PROPERTY(QVariantList searchResults READ searchResults NOTIFY searchResultsChanged)
    Q_PROPERTY(bool isSearching READ isSearching NOTIFY isSearchingChanged)
    // What the last search ended in when it found nothing: the failure's
    // text, or that no place matched; empty otherwise.
    Q_PROPERTY(QString searchNote READ searchNote NOTIFY searchNoteChanged)
    Q_PROPERTY(bool searchFailed READ searchFailed NOTIFY searchNoteChanged)

public:
    static constexpr double kDefaultLatitude = 37.7749;
    static constexpr double kDefaultLongitude = -122.4194;
    static constexpr double kMinRadiusMiles = 1;
    static constexpr double kMaxRadiusMiles = 50;
    static constexpr double kNormalRangeMiles = 15;
    static constexpr double kMetresPerMile = 1609.34;
    static constexpr qint64 kReverseDelayMs = 100;
    static constexpr qint64 kSearchDelayMs = 500;
    static constexpr int kSnackBarMs = 4000;
    static constexpr auto kUnknownLocation = "Unknown location";
    static constexpr auto kSearchFailed = "Could not reach the place search. Check your connection and try again.";
    static constexpr auto kNoPlaces = "No places found";

    explicit LocationMapPickerState(QObject *parent = nullptr);
    ~LocationMapPickerState() override;

    // The first map zoom for a radius.
    [[nodiscard]] static double zoomForRadius(double radiusMiles);
    [[nodiscard]] static double clampRadius(double radiusMiles);

    [[nodiscard]] AppServices *services() const { return _services; }
    void setServices(AppServices *services);
    [[nodiscard]] QObject *receiver() const { return _receiver; }
    void setReceiver(QObject *receiver) { _receiver = receiver; }
    // Tests hand in their own; otherwise start() makes the HTTP geocoder and
    // the Qt position provider. Not owned.
    void setGeocoder(Geocoder *geocoder) { _geocoder = geocoder; }
    void setPositionProvider(PositionProvider *provider) { _positions = provider; }
    // Tests without hosts: both count as set (the fakes stand for them).
    void setTileUrlTemplate(const QString &urlTemplate) { _tileTemplate = urlTemplate; }

    [[nodiscard]] bool mapAvailable() const { return !_tileTemplate.isEmpty(); }
    [[nodiscard]] bool searchAvailable() const { return _geocoder != nullptr; }
    [[nodiscard]] QString tileUrlTemplate() const { return _tileTemplate; }
    [[nodiscard]] double latitude() const { return _latitude; }
    [[nodiscard]] double longitude() const { return _longitude; }
    [[nodiscard]] double initialZoom() const { return zoomForRadius(_radiusMiles); }
    [[nodiscard]] bool isMoving() const { return _isMoving; }
    [[nodiscard]] double radiusMiles() const { return _radiusMiles; }
    [[nodiscard]] double radiusMetres() const { return _radiusMiles * kMetresPerMile; }
    [[nodiscard]] QString radiusLabel() const;
    [[nodiscard]] bool showExtendedRange() const { return _showExtendedRange; }
    [[nodiscard]] double sliderMaximum() const { return _showExtendedRange ? kMaxRadiusMiles : kNormalRangeMiles; }
    [[nodiscard]] double sliderValue() const;
    [[nodiscard]] QString placeName() const { return _placeName; }
    [[nodiscard]] bool isLoadingAddress() const { return _isLoadingAddress; }
    [[nodiscard]] QString addressLine() const;
    [[nodiscard]] bool addressIsHint() const;
    [[nodiscard]] bool statusVisible() const { return _isMoving || _isLoadingAddress; }
    [[nodiscard]] bool hasDevicePosition() const { return _hasDevice; }
    [[nodiscard]] double deviceLatitude() const { return _deviceLatitude; }
    [[nodiscard]] double deviceLongitude() const { return _deviceLongitude; }
    [[nodiscard]] bool isLocating() const { return _isLocating; }
    [[nodiscard]] bool isSearchMode() const { return _isSearchMode; }
    [[nodiscard]] QString searchText() const { return _searchText; }
    [[nodiscard]] QVariantList searchResults() const { return _searchResults; }
    [[nodiscard]] bool isSearching() const { return _isSearching; }
    [[nodiscard]] QString searchNote() const { return _searchNote; }
    [[nodiscard]] bool searchFailed() const { return _searchFailed; }
    [[nodiscard]] bool isConfirmed() const { return _confirmed; }

    // The page opened: the start values (latitude and longitude may be
    // null), then the first lookup and the device position in the background.
    Q_INVOKABLE void start(const QVariant &latitude, const QVariant &longitude, double radiusMiles);
    // The page is gone: no answer is applied any more, timers stop.
    Q_INVOKABLE void close();

    // The map's reports: the person moving it and the end of that move.
    Q_INVOKABLE void cameraMoved(double latitude, double longitude);
    Q_INVOKABLE void moveEnded(double latitude, double longitude);

    Q_INVOKABLE void setRadius(double radiusMiles);
    Q_INVOKABLE void toggleRange();

    Q_INVOKABLE void enterSearchMode();
    Q_INVOKABLE void leaveSearchMode();
    Q_INVOKABLE void setSearchText(const QString &text);
    Q_INVOKABLE void submitSearch(const QString &text);
    Q_INVOKABLE void clearSearch();
    Q_INVOKABLE void chooseResult(int index);
    // Runs the search in the field again (after a failure).
    Q_INVOKABLE void retrySearch();

    Q_INVOKABLE void goToCurrentLocation();
    Q_INVOKABLE void confirm();

Q_SIGNALS:
    void hostsChanged();
    void centerChanged();
    void isMovingChanged();
    void radiusChanged();
    void addressChanged();
    void statusVisibleChanged();
    void deviceChanged();
    void isLocatingChanged();
    void isSearchModeChanged();
    void searchTextChanged();
    void searchResultsChanged();
    void isSearchingChanged();
    void searchNoteChanged();
    // The map is to show this spot (the picker moved it, not the person).
    void moveMapTo(double latitude, double longitude, double zoom);
    void snackBar(const QString &text, int durationMs);
    void closeRequested();

private:
    QCoro::Task<> reverseGeocode();
    QCoro::Task<> fetchDeviceLocation();
    QCoro::Task<> locate();
    QCoro::Task<> searchLocation(QString query);
    void setCenter(double latitude, double longitude);
    void setMoving(bool moving);
    void setAddress(const QString &name, bool loading);
    void setLocating(bool locating);
    void setSearching(bool searching);
    void setResults(QVariantList results);
    void setSearchNote(const QString &note, bool failed);
    void setDevice(double latitude, double longitude);
    [[nodiscard]] bool shown() const { return _started && !_closed; }

    QPointer<AppServices> _services;
    QPointer<QObject> _receiver;
    QPointer<Geocoder> _geocoder;
    QPointer<PositionProvider> _positions;
    std::unique_ptr<Geocoder> _ownGeocoder;
    std::unique_ptr<PositionProvider> _ownPositions;
    QString _tileTemplate;
    ClockTimer *_geocodeDebounce = nullptr;
    ClockTimer *_searchDebounce = nullptr;
    QString _pendingQuery;

    QString _searchNote;
    bool _searchFailed = false;
    bool _started = false;
    bool _closed = false;
    bool _confirmed = false;
    double _latitude = kDefaultLatitude;
    double _longitude = kDefaultLongitude;
    double _radiusMiles = 10;
    QString _placeName;
    bool _isLoadingAddress = false;
    bool _isMoving = false;
    bool _showExtendedRange = false;
    bool _hasDevice = false;
    double _deviceLatitude = 0;
    double _deviceLongitude = 0;
    bool _isLocating = false;
    bool _isSearchMode = false;
    QString _searchText;
    QVariantList _searchResults;
    bool _isSearching = false;
    quint64 _reverseSequence = 0;
    quint64 _searchSequence = 0;
};

} // namespace tovana
