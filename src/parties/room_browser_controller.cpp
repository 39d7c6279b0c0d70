/*
 * Searches for groups as the person types and leads them into the chosen one. setQuery restarts a
 * debounce timer, its timeout runs _search, and stateChanged tells the view to read body() and
 * results() again. _serial counts the calls of setQuery, so an answer is taken only if none came
 * since its search began. Joining passes the checks for free places, permissions, token and room
 * id in turn before the navigator gets the room.
 */
#include "room_browser_controller.h"

#include "call/video_chat_api.h"
#include "foundation/path_segment.h"
#include "foundation/preferences.h"
#include "foundation/token_provider.h"
#include "matchmaking/video_permissions_helper.h"
#include "platform/clock.h"
#include "platform/detach.h"
#include "platform/runtime_permissions.h"
#include "shell/app_navigator.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcRoomBrowser, "tovana.parties.roombrowser")

using namespace Qt::StringLiterals;

namespace tovana {

RoomBrowserController::RoomBrowserController(QObject *parent)
    : QObject(parent)
{
}

RoomBrowserController::~RoomBrowserController() = default;

void RoomBrowserController::setServices(AppServices *services)
{
    if (_services == services)
        return;
    _services = services;
    // The timer came from the former services' clock and the API client holds their toast hub and
    // clock, so neither may outlive the change. The client is made again on its next use.
    delete _debounce;
    _debounce = nullptr;
    _videoChatApi.reset();
    if (_services) {
        _debounce = _services->clock().createTimer(this);
        _debounce->setSingleShot(true);
        // Query and serial are read when the timer fires, not when it is set, so the search uses
        // the latest text.
        connect(_debounce, &ClockTimer::timeout, this,
                [this] { detach(_search(_pendingQuery, _serial), lcRoomBrowser()); });
    }
    Q_EMIT servicesChanged();
}

VideoChatApi &RoomBrowserController::_api()
{
    // Built on first use. _services is dereferenced untested, so a caller must check it first, as
    // _search does.
    if (!_videoChatApi)
        _videoChatApi = std::make_unique<VideoChatApi>(&_services->toastHub(), &_services->clock());
    return *_videoChatApi;
}

QString RoomBrowserController::body() const
{
    // The first search shows "empty" while it runs, since there is nothing to list yet. Once rooms
    // were found, further typing stays on "results" with the old list until the new answer
    // arrives.
    if (!_hasSearched && !_isSearching)
        return u"initial"_s;
    if (_hasSearched && _rooms.isEmpty() && !_isSearching)
        return u"noResults"_s;
    if (_hasSearched && !_rooms.isEmpty())
        return u"results"_s;
    return u"empty"_s;
}

QString RoomBrowserController::typeChip(const QString &roomType)
{
    if (roomType == u"ONE_ON_ONE"_s)
        return u"1-on-1"_s;
    if (roomType == u"GROUP"_s)
        return u"Group"_s;
    if (roomType == u"RANDOM"_s)
        return u"Random"_s;
    if (roomType == u"INTEREST_BASED"_s)
        return u"Interest"_s;
    // A type not known here is shown as it came.
    return roomType;
}

bool RoomBrowserController::isFull(const VideoRoom &room)
{
    // A record without a maximum reads as 10 (VideoRoom's default).
    return room.currentParticipantCount >= room.maxParticipants;
}

QString RoomBrowserController::avatarLetter(const std::optional<QString> &name)
{
    // A missing name takes the placeholder and gives "U"; a name that is present but empty gives
    // "?".
    const QString shown = name.value_or(u"Unnamed Group"_s);
    return shown.isEmpty() ? u"?"_s : shown.left(1).toUpper();
}

QVariantList RoomBrowserController::results() const
{
    QVariantList out;
    for (const auto &room : _rooms) {
        out.append(QVariantMap{{u"roomId"_s, room.roomId},
                               {u"name"_s, room.roomName.value_or(u"Unnamed Group"_s)},
                               {u"avatarLetter"_s, avatarLetter(room.roomName)},
                               {u"typeChip"_s, typeChip(room.roomType)},
                               {u"membersText"_s, u"%1 members"_s.arg(room.currentParticipantCount)}});
    }
    return out;
}

void RoomBrowserController::setQuery(const QString &text)
{
    // Only the signal depends on a difference. The search below starts again even for the same
    // text, which _createGroup relies on.
    if (_query != text) {
        _query = text;
        Q_EMIT queryChanged();
    }
    // Raised before the empty case returns, so clearing the field also outdates a search still
    // under way.
    ++_serial;
    if (_debounce)
        _debounce->stop();
    // Spaces alone count as an empty field and bring back the "initial" state.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        _rooms.clear();
        _isSearching = false;
        _hasSearched = false;
        Q_EMIT stateChanged();
        return;
    }
    _pendingQuery = trimmed;
    // Set when the wait begins, not when the request goes out, so "noResults" from the previous
    // query disappears at once.
    _isSearching = true;
    Q_EMIT stateChanged();
    // Each call starts the wait afresh, so several keystrokes closer together than kDebounceMs
    // lead to one search.
    if (_debounce)
        _debounce->start(kDebounceMs);
}

QCoro::Task<> RoomBrowserController::_search(QString query, int serial)
{
    if (!_services)
        co_return;
    QPointer<RoomBrowserController> self(this);
    auto searching = _api().searchRooms(query);
    const auto found = co_await std::move(searching);
    // The field changed meanwhile: this answer is for a query no longer shown.
    if (!self || serial != _serial)
        co_return;
    _rooms = found.answer;
    _isSearching = false;
    _hasSearched = true;
    Q_EMIT stateChanged();
}

void RoomBrowserController::join(int index)
{
    // The index follows the order of results(), which lists _rooms one for one. A second join is
    // ignored while one is running.
    if (index < 0 || index >= _rooms.size() || _isJoining)
        return;
    // Copied, because a search may replace _rooms while the permissions are being asked for.
    const VideoRoom room = _rooms.at(index);
    if (isFull(room)) {
        Q_EMIT message(u"This group is full"_s);
        return;
    }
    detach(_join(room), lcRoomBrowser());
}

QCoro::Task<> RoomBrowserController::_join(VideoRoom room)
{
    if (!_services)
        co_return;
    QPointer<RoomBrowserController> self(this);
    _isJoining = true;
    Q_EMIT joiningChanged();
    // Captures this bare, so it may be called only after self has been tested.
    const auto finish = [this] {
        _isJoining = false;
        Q_EMIT joiningChanged();
    };
    auto asking = VideoPermissionsHelper::requestVideoPermissions(_permissions, &_services->clock());
    const bool granted = co_await std::move(asking);
    if (!self)
        co_return;
    if (!granted) {
        finish();
        Q_EMIT permissionsDialogRequested();
        co_return;
    }
    // The room joins with the token it is handed.
    auto reading = _services->tokenProvider().storedToken();
    const auto token = co_await std::move(reading);
    if (!self)
        co_return;
    // Cleared before the remaining checks, so whichever way they end, the next join() is not
    // blocked.
    finish();
    if (!token || token->isEmpty()) {
        Q_EMIT message(u"Please sign in to join groups"_s);
        co_return;
    }
    // The id came from an answer: only one that stands as a single path
    // segment is handed on.
    auto *navigator = _services->navigator();
    if (!navigator || !PathSegment::isSafe(room.roomId)) {
        Q_EMIT message(u"Failed to join group."_s);
        co_return;
    }
    navigator->push(u"VideoRoomScreen"_s, {{u"roomId"_s, room.roomId}, {u"token"_s, *token}});
}

void RoomBrowserController::createGroup()
{
    detach(_createGroup(), lcRoomBrowser());
}

QCoro::Task<> RoomBrowserController::_createGroup()
{
    QPointer<RoomBrowserController> self(this);
    auto *navigator = _services ? _services->navigator() : nullptr;
    if (!navigator)
        co_return;
    // Resumes when the pushed screen returns; what it returns is not used.
    co_await navigator->pushForResult(u"CreateRoomScreen"_s, {});
    // The current query is searched again so that a group just created can show up. A blank field
    // has nothing to refresh.
    if (self && !_query.trimmed().isEmpty())
        setQuery(_query);
}

void RoomBrowserController::openSettings()
{
    VideoPermissionsHelper::openSettings(_permissions);
}

} // namespace tovana
