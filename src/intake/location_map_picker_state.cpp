/*
 * Keeps the state of a map page on which a person picks a centre point and a radius in miles, and
 * hands both on when confirmed. Map movement sets the centre and, once it stops, a debounced
 * reverse lookup names it; typed text goes through a second debounce into a place search, and a
 * chosen result brings its own name. Lookups are coroutines that may finish late, so each kind has
 * a sequence number, and an answer is used only if its number is still the latest. setServices()
 * must come before start(), which does nothing without services and runs once.
 */
#include "location_map_picker_state.h"

#include "foundation/app_services.h"
#include "foundation/env_config.h"
#include "http_geocoder.h"
#include "map_hosts.h"
#include "platform/clock.h"
#include "platform/detach.h"
#include "platform/geocoder.h"
#include "platform/haptics.h"
#include "platform/position_provider.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace tovana {

Q_LOGGING_CATEGORY(lcMapPicker, "tovana.intake.mappicker")

namespace {
const QString kSearchHint = u"Search city, zip code, or address..."_s;
} // namespace

LocationMapPickerState::LocationMapPickerState(QObject *parent)
    : QObject(parent)
{
}

// A QPointer to this object is cleared only in the QObject destructor, so _closed marks it as
// going before its members are torn down.
LocationMapPickerState::~LocationMapPickerState()
{
    _closed = true;
}

// Each bound belongs to the closer zoom: 10 miles gives 11.5, while 10.1 falls through to 11.
// Anything above 35 gets 9.5.
double LocationMapPickerState::zoomForRadius(double r)
{
    if (r <= 3)
        return 13;
    if (r <= 5)
        return 12.5;
    if (r <= 10)
        return 11.5;
    if (r <= 15)
        return 11;
    if (r <= 25)
        return 10.5;
    if (r <= 35)
        return 10;
    return 9.5;
}

double LocationMapPickerState::clampRadius(double radiusMiles)
{
    // std::clamp would hand NaN back unchanged, so non-finite input is caught first. Infinity
    // therefore becomes the minimum, not the maximum.
    if (!std::isfinite(radiusMiles))
        return kMinRadiusMiles;
    return std::clamp(radiusMiles, kMinRadiusMiles, kMaxRadiusMiles);
}

void LocationMapPickerState::setServices(AppServices *services)
{
    if (_services == services)
        return;
    _services = services;
    // The timers were made by the previous services' clock, so they go with it. With null services
    // both stay null, which is why other methods test them before use.
    delete _geocodeDebounce;
    delete _searchDebounce;
    _geocodeDebounce = nullptr;
    _searchDebounce = nullptr;
    if (services == nullptr)
        return;
    _geocodeDebounce = services->clock().createTimer(this);
    connect(_geocodeDebounce, &ClockTimer::timeout, this, [this] { detach(reverseGeocode(), lcMapPicker()); });
    _searchDebounce = services->clock().createTimer(this);
    // The query is read when the timer fires, not when it is started, so typing "Par" and then
    // "Paris" within the delay searches for "Paris".
    connect(_searchDebounce, &ClockTimer::timeout, this,
            [this] { detach(searchLocation(_pendingQuery), lcMapPicker()); });
}

QString LocationMapPickerState::radiusLabel() const
{
    // Rounds to the nearest whole mile, halves upwards: 7.4 reads "7 miles" and 7.5 reads "8
    // miles". The stored radius keeps its fraction.
    return QString::number(std::lround(_radiusMiles)) + u" miles"_s;
}

double LocationMapPickerState::sliderValue() const
{
    // setRadius() does not switch the range, so the radius may lie beyond the slider's end. The
    // handle then rests at the maximum while _radiusMiles keeps the larger value.
    return std::min(_radiusMiles, sliderMaximum());
}

QString LocationMapPickerState::addressLine() const
{
    // Loading is tested first because reverseGeocode() leaves the old name in place while it runs,
    // and that name may belong to another centre.
    if (_isLoadingAddress)
        return u"Finding location..."_s;
    if (!addressIsHint())
        return _placeName;
    return kSearchHint;
}

bool LocationMapPickerState::addressIsHint() const
{
    return !_isLoadingAddress && (_placeName.isEmpty() || _placeName == QLatin1String(kUnknownLocation));
}

void LocationMapPickerState::start(const QVariant &latitude, const QVariant &longitude, double radiusMiles)
{
    if (_started || _services == nullptr)
        return;
    _started = true;
    // A tile template, geocoder or position provider that is already set is kept; defaults are
    // built only for what is absent. With no geocoder origin, _geocoder stays null and both kinds
    // of lookup end early.
    if (_tileTemplate.isEmpty())
        _tileTemplate = MapHosts::tileUrlTemplate(MapHosts::tileOrigin(_services->settingsStore()));
    if (_geocoder == nullptr) {
        const auto origin = MapHosts::geocoderOrigin(_services->settingsStore());
        if (!origin.isEmpty()) {
            _ownGeocoder = std::make_unique<HttpGeocoder>(origin, _services->clock());
            _geocoder = _ownGeocoder.get();
        }
    }
    if (_positions == nullptr) {
        _ownPositions = std::make_unique<QtPositionProvider>();
        _positions = _ownPositions.get();
    }
    Q_EMIT hostsChanged();

    bool ok = false;
    const double lat = latitude.toDouble(&ok);
    // A successful conversion is not enough: the value must also be non-null and within range. A
    // latitude of 95 converts, but is replaced by the default.
    const bool hasLatitude = ok && !latitude.isNull() && std::isfinite(lat) && std::abs(lat) <= 90;
    const double lon = longitude.toDouble(&ok);
    const bool hasLongitude = ok && !longitude.isNull() && std::isfinite(lon) && std::abs(lon) <= 180;
    _latitude = hasLatitude ? lat : kDefaultLatitude;
    _longitude = hasLongitude ? lon : kDefaultLongitude;
    _radiusMiles = clampRadius(radiusMiles);
    // A starting radius above the normal range opens the extended one at once, so the slider need
    // not cut it short.
    _showExtendedRange = _radiusMiles > kNormalRangeMiles;
    Q_EMIT centerChanged();
    Q_EMIT radiusChanged();

    detach(reverseGeocode(), lcMapPicker());
    detach(fetchDeviceLocation(), lcMapPicker());
}

void LocationMapPickerState::close()
{
    // Stopping both debounces keeps a waiting lookup from starting after the page has closed.
    _closed = true;
    if (_geocodeDebounce != nullptr)
        _geocodeDebounce->stop();
    if (_searchDebounce != nullptr)
        _searchDebounce->stop();
}

// --- The centre and its name -----------------------------------------------

void LocationMapPickerState::setCenter(double latitude, double longitude)
{
    // The address is left alone here, so whoever moves the centre must also start a lookup or set
    // a name. Otherwise a lookup dropped by the new sequence number would leave the loading text
    // standing.
    if (latitude == _latitude && longitude == _longitude)
        return;
    _latitude = latitude;
    _longitude = longitude;
    // Whatever was asked about the old centre no longer names this one.
    ++_reverseSequence;
    Q_EMIT centerChanged();
}

void LocationMapPickerState::setMoving(bool moving)
{
    if (_isMoving == moving)
        return;
    // statusVisible() is derived from other state, so it is compared before and after the change
    // and signalled only when it differs.
    const bool wasVisible = statusVisible();
    _isMoving = moving;
    Q_EMIT isMovingChanged();
    if (wasVisible != statusVisible())
        Q_EMIT statusVisibleChanged();
}

void LocationMapPickerState::setAddress(const QString &name, bool loading)
{
    if (name == _placeName && loading == _isLoadingAddress)
        return;
    const bool wasVisible = statusVisible();
    _placeName = name;
    _isLoadingAddress = loading;
    Q_EMIT addressChanged();
    if (wasVisible != statusVisible())
        Q_EMIT statusVisibleChanged();
}

void LocationMapPickerState::cameraMoved(double latitude, double longitude)
{
    if (!shown())
        return;
    // A lookup waiting from the previous stop is called off; moveEnded() schedules the next one,
    // so a continuous drag does not ask for a name at every step.
    if (_geocodeDebounce != nullptr)
        _geocodeDebounce->stop();
    setCenter(latitude, longitude);
    setMoving(true);
}

void LocationMapPickerState::moveEnded(double latitude, double longitude)
{
    if (!shown())
        return;
    setCenter(latitude, longitude);
    setMoving(false);
    if (_geocodeDebounce != nullptr)
        _geocodeDebounce->start(kReverseDelayMs);
}

QCoro::Task<> LocationMapPickerState::reverseGeocode()
{
    if (!shown() || _geocoder == nullptr)
        co_return;
    // The number is taken before the wait. If this lookup holds 4 and the centre then moves, the
    // counter becomes 5 and the answer to 4 is dropped.
    const auto sequence = ++_reverseSequence;
    setAddress(_placeName, true);
    QPointer self(this);
    QPointer geocoder(_geocoder);
    QString name;
    QString failure;
    try {
        name = co_await geocoder->reverse(_latitude, _longitude);
    } catch (const std::exception &error) {
        // The failure is only noted here, so that it passes the same check below as a success
        // before any member is touched.
        failure = QString::fromUtf8(error.what());
    }
    // The order matters: the object may have been destroyed during the wait, so self is tested
    // before anything is read through it. The plain member calls further down rely on this check.
    if (!self || !self->shown() || sequence != self->_reverseSequence)
        co_return;
    if (!failure.isEmpty()) {
        qCDebug(lcMapPicker).noquote() << "Reverse geocoding error: " + failure;
        setAddress(QString::fromLatin1(kUnknownLocation), false);
        co_return;
    }
    setAddress(name, false);
}

// --- Radius -----------------------------------------------------------------

void LocationMapPickerState::setRadius(double radiusMiles)
{
    const double radius = clampRadius(radiusMiles);
    if (radius == _radiusMiles)
        return;
    _radiusMiles = radius;
    Q_EMIT radiusChanged();
}

void LocationMapPickerState::toggleRange()
{
    Haptics::light();
    _showExtendedRange = !_showExtendedRange;
    // Going back to the normal range pulls a larger radius down to its limit; a smaller one is
    // untouched. The signal follows in either case, because the range itself has changed.
    if (!_showExtendedRange && _radiusMiles > kNormalRangeMiles)
        _radiusMiles = kNormalRangeMiles;
    Q_EMIT radiusChanged();
}

// --- Search -----------------------------------------------------------------

void LocationMapPickerState::setSearching(bool searching)
{
    if (_isSearching == searching)
        return;
    _isSearching = searching;
    Q_EMIT isSearchingChanged();
}

void LocationMapPickerState::setResults(QVariantList results)
{
    // Only empty to empty is silent. Two non-empty lists are not compared, so a repeated search
    // with equal results signals again.
    if (results.isEmpty() && _searchResults.isEmpty())
        return;
    _searchResults = std::move(results);
    Q_EMIT searchResultsChanged();
}

void LocationMapPickerState::setSearchNote(const QString &note, bool failed)
{
    if (note == _searchNote && failed == _searchFailed)
        return;
    _searchNote = note;
    _searchFailed = failed;
    Q_EMIT searchNoteChanged();
}

void LocationMapPickerState::retrySearch()
{
    submitSearch(_searchText);
}

void LocationMapPickerState::enterSearchMode()
{
    if (_isSearchMode || !searchAvailable())
        return;
    _isSearchMode = true;
    Q_EMIT isSearchModeChanged();
}

void LocationMapPickerState::leaveSearchMode()
{
    // Runs even outside search mode, so leftover text, results and a running search are dropped in
    // any case.
    clearSearch();
    if (!_isSearchMode)
        return;
    _isSearchMode = false;
    Q_EMIT isSearchModeChanged();
}

void LocationMapPickerState::setSearchText(const QString &text)
{
    if (text != _searchText) {
        _searchText = text;
        Q_EMIT searchTextChanged();
    }
    _pendingQuery = text;
    if (_searchDebounce != nullptr)
        _searchDebounce->start(kSearchDelayMs);
}

void LocationMapPickerState::submitSearch(const QString &text)
{
    // The waiting debounce is stopped so that the same text is not searched a second time after
    // this immediate search.
    if (_searchDebounce != nullptr)
        _searchDebounce->stop();
    if (text != _searchText) {
        _searchText = text;
        Q_EMIT searchTextChanged();
    }
    detach(searchLocation(text), lcMapPicker());
}

void LocationMapPickerState::clearSearch()
{
    if (_searchDebounce != nullptr)
        _searchDebounce->stop();
    // Stopping the timer covers a search that has not begun; the new number covers one already
    // running, whose answer will no longer match. That search then leaves the busy flag alone, so
    // it is cleared here.
    ++_searchSequence;
    if (!_searchText.isEmpty()) {
        _searchText.clear();
        Q_EMIT searchTextChanged();
    }
    setResults({});
    setSearchNote({}, false);
    setSearching(false);
}

// The query is taken by value because the coroutine outlives the call, and _pendingQuery may
// change while it waits.
QCoro::Task<> LocationMapPickerState::searchLocation(QString query)
{
    // Counted before the empty check, so that blank text also makes a running search stale.
    const auto sequence = ++_searchSequence;
    const auto trimmed = query.trimmed();
    if (trimmed.isEmpty() || _geocoder == nullptr || !shown()) {
        setResults({});
        setSearchNote({}, false);
        setSearching(false);
        co_return;
    }
    // Only the note is cleared; earlier results stay until the new answer or a failure replaces
    // them.
    setSearchNote({}, false);
    setSearching(true);
    QPointer self(this);
    QPointer geocoder(_geocoder);
    QList<GeoPlace> places;
    QString failure;
    try {
        places = co_await geocoder->search(trimmed);
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self || !self->shown() || sequence != self->_searchSequence)
        co_return;
    if (!failure.isEmpty()) {
        if (EnvConfig::isDeveloperBuild())
            qCDebug(lcMapPicker).noquote() << "Location search error: " + failure;
        setResults({});
        setSearchNote(QString::fromLatin1(kSearchFailed), true);
        setSearching(false);
        co_return;
    }
    QVariantList results;
    for (const auto &place : places)
        results.append(
            QVariantMap{{u"name"_s, place.name}, {u"latitude"_s, place.latitude}, {u"longitude"_s, place.longitude}});
    // The note must be set before the results are moved away, since it depends on whether the list
    // is empty.
    setSearchNote(results.isEmpty() ? QString::fromLatin1(kNoPlaces) : QString(), false);
    setResults(std::move(results));
    setSearching(false);
}

void LocationMapPickerState::chooseResult(int index)
{
    if (index < 0 || index >= _searchResults.size() || !shown())
        return;
    // This is a copy, which matters because leaveSearchMode() empties _searchResults below.
    const auto chosen = _searchResults.at(index).toMap();
    Haptics::light();
    if (_geocodeDebounce != nullptr)
        _geocodeDebounce->stop();
    // setCenter() returns early for an unchanged position without touching the sequence, so it
    // cannot be relied on alone to retire a running lookup.
    setCenter(chosen.value(u"latitude"_s).toDouble(), chosen.value(u"longitude"_s).toDouble());
    // The centre's name is the result's: no lookup runs for it, and one
    // still running belongs to the old centre.
    ++_reverseSequence;
    setAddress(chosen.value(u"name"_s).toString(), false);
    leaveSearchMode();
    Q_EMIT moveMapTo(_latitude, _longitude, zoomForRadius(_radiusMiles));
}

// --- Device position ----------------------------------------------------------

void LocationMapPickerState::setDevice(double latitude, double longitude)
{
    _hasDevice = true;
    _deviceLatitude = latitude;
    _deviceLongitude = longitude;
    Q_EMIT deviceChanged();
}

void LocationMapPickerState::setLocating(bool locating)
{
    if (_isLocating == locating)
        return;
    _isLocating = locating;
    Q_EMIT isLocatingChanged();
}

QCoro::Task<> LocationMapPickerState::fetchDeviceLocation()
{
    // Access is only checked, not requested, so opening the page brings up no permission prompt. A
    // failure is just logged, and the centre is not moved.
    QPointer positions(_positions);
    if (positions == nullptr || positions->checkAccess() != PositionProvider::Access::Granted)
        co_return;
    QPointer self(this);
    try {
        const auto position = co_await positions->currentPosition();
        if (self && self->shown())
            self->setDevice(position.latitude, position.longitude);
    } catch (const std::exception &error) {
        qCDebug(lcMapPicker).noquote() << u"Could not get device location: "_s + QString::fromUtf8(error.what());
    }
}

void LocationMapPickerState::goToCurrentLocation()
{
    // locate() raises _isLocating before it first waits, so a second tap during the search is
    // ignored.
    if (_isLocating || !shown())
        return;
    detach(locate(), lcMapPicker());
}

QCoro::Task<> LocationMapPickerState::locate()
{
    using Access = PositionProvider::Access;
    QPointer self(this);
    QPointer positions(_positions);
    setLocating(true);
    try {
        if (positions == nullptr)
            throw PositionError("no position provider");
        auto access = positions->checkAccess();
        // Only a plain denial leads to a request; DeniedForever goes straight to the message
        // below.
        if (access == Access::Denied)
            access = co_await positions->requestAccess();
        if (!self)
            co_return;
        if (access == Access::Denied || access == Access::DeniedForever) {
            if (self->shown()) {
                self->setLocating(false);
                Q_EMIT self->snackBar(u"Location permission is required"_s, kSnackBarMs);
            }
            co_return;
        }
        // The provider is tested again because it may have been destroyed while the request was
        // pending. Throwing sends this case through the same message as a failed position fix.
        if (access == Access::Unavailable || positions == nullptr)
            throw PositionError("no position source on this machine");
        const auto position = co_await positions->currentPosition();
        if (!self || !self->shown())
            co_return;
        self->setCenter(position.latitude, position.longitude);
        self->setDevice(position.latitude, position.longitude);
        self->setLocating(false);
        Q_EMIT self->moveMapTo(position.latitude, position.longitude, zoomForRadius(self->_radiusMiles));
        // Must follow setCenter(), because the lookup reads the stored centre. It starts without
        // the debounce, as this is a single jump and not a drag.
        detach(self->reverseGeocode(), lcMapPicker());
        Haptics::medium();
    } catch (const std::exception &error) {
        qCDebug(lcMapPicker).noquote() << u"Error getting current location: "_s + QString::fromUtf8(error.what());
        if (self && self->shown()) {
            self->setLocating(false);
            Q_EMIT self->snackBar(u"Could not determine your location"_s, kSnackBarMs);
        }
    }
}

// --- Confirmation ---------------------------------------------------------------

void LocationMapPickerState::confirm()
{
    // The flag lets the pin be delivered once, even if the button is tapped again while the page
    // is closing.
    if (_confirmed || !shown())
        return;
    _confirmed = true;
    Haptics::medium();
    if (_receiver != nullptr) {
        // The method is found by name at run time, so the receiver needs an invokable
        // confirmLocalPin taking double, double, QString and double in this order. A mismatch is
        // not caught when compiling.
        QMetaObject::invokeMethod(_receiver, "confirmLocalPin", Q_ARG(double, _latitude), Q_ARG(double, _longitude),
                                  Q_ARG(QString, _placeName), Q_ARG(double, _radiusMiles));
    }
    close();
    Q_EMIT closeRequested();
}

} // namespace tovana
