/*
 * Runs one party lobby from opening to closing or match. run() builds the session and the voice,
 * takes over the back button and starts the party; from then on their signals drive the
 * controller. Each change goes through _publish(), which compares a snapshot of the state with the
 * last one and emits only the differences. The lobby ends once, through _close() or _onMatched():
 * both set _closed, and _shown() then turns away later actions and signals. dispose() covers a
 * page that goes away by itself. Coroutines hold a QPointer, as the controller may be destroyed
 * while they wait.
 */
#include "party_lobby_controller.h"

#include "party_lobby_rules.h"
#include "party_lobby_session.h"
#include "party_lobby_voice.h"
#include "party_ping.h"

#include "call/video_chat_api.h"
#include "foundation/party_service.h"
#include "foundation/preferences.h"
#include "foundation/toast_hub.h"
#include "platform/back_button_dispatcher.h"
#include "platform/clock.h"
#include "platform/connectivity.h"
#include "platform/detach.h"
#include "platform/meeting_platform.h"
#include "shell/app_navigator.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

namespace tovana {

Q_LOGGING_CATEGORY(lcPartyLobbyController, "tovana.parties.lobbycontroller")

PartyLobbyController::PartyLobbyController(QObject *parent)
    : QObject(parent)
{
}

PartyLobbyController::PartyLobbyController(AppServices &services, MeetingPlatform &meeting, Connectivity &connectivity,
                                           QObject *parent)
    : QObject(parent)
    , _services(&services)
    , _meeting(&meeting)
    , _connectivity(&connectivity)
{
}

// Covers a controller destroyed without dispose() having been called. The session and voice are
// still alive in the destructor's body, so both can be wound up here.
PartyLobbyController::~PartyLobbyController()
{
    dispose();
}

// Ignored after the start, as are setIntent() and setPartyId(): _build() and run() take these
// values once, so a later change would not reach the session.
void PartyLobbyController::setServices(AppServices *services)
{
    if (_started || _services == services)
        return;
    _services = services;
    Q_EMIT servicesChanged();
}

void PartyLobbyController::setIntent(const QString &intent)
{
    const QString value = intent.isEmpty() ? u"make_friends"_s : intent;
    if (_started || _intent == value)
        return;
    _intent = value;
    Q_EMIT intentChanged();
}

QString PartyLobbyController::partyId() const
{
    if (_session && _session->partyId())
        return *_session->partyId();
    return _requestedPartyId;
}

void PartyLobbyController::setPartyId(const QString &partyId)
{
    if (_started || _requestedPartyId == partyId)
        return;
    _requestedPartyId = partyId;
    Q_EMIT partyIdChanged();
}

QString PartyLobbyController::title() const
{
    return PartyLobbyRules::intentEmoji(_intent) + u" "_s + PartyLobbyRules::intentLabel(_intent);
}

int PartyLobbyController::partySize() const
{
    return PartyLobbyRules::maxPartySize(_intent);
}

bool PartyLobbyController::isLoading() const
{
    return !_session || _session->isLoading();
}

bool PartyLobbyController::hasParty() const
{
    return _session && _session->partyId().has_value();
}

bool PartyLobbyController::isLeader() const
{
    return _session && _session->isLeader();
}

bool PartyLobbyController::isSearching() const
{
    return _session && _session->isSearching();
}

bool PartyLobbyController::isStartingMatchmaking() const
{
    return _session && _session->isStartingMatchmaking();
}

QString PartyLobbyController::shareCode() const
{
    return _session ? _session->shareCode().value_or(QString()) : QString();
}

QString PartyLobbyController::token() const
{
    return _session ? _session->token() : QString();
}

// The person's own role comes from the session, everyone else's from the position in the list.
// With members a, b, c and the person being b, a is marked leader by being first, b as the session
// says, and c not. With an unknown user id no entry counts as the person's own.
QVariantList PartyLobbyController::members() const
{
    QVariantList list;
    if (!_session)
        return list;
    const QSet<QString> noLive;
    const auto &live = _voice ? _voice->liveMicUserIds() : noLive;
    const auto &me = _session->userId();
    bool first = true;
    for (const auto &m : _session->members()) {
        const bool isMe = !me.isEmpty() && m.userId == me;
        // The backend lists the leader first; the person knows their own role.
        const bool leader = isMe ? _session->isLeader() : first;
        first = false;
        const QString name = isMe ? u"You"_s : m.displayName;
        list.append(QVariantMap{
            {u"userId"_s, m.userId},
            {u"name"_s, name},
            {u"displayName"_s, m.displayName},
            {u"initial"_s, m.displayName.isEmpty() ? u"?"_s : m.displayName.left(1).toUpper()},
            {u"avatarUrl"_s, m.avatarUrl.value_or(QString())},
            {u"isMe"_s, isMe},
            {u"isLeader"_s, leader},
            {u"micLive"_s, live.contains(m.userId)},
            {u"mutedByLeader"_s, _session->mutedMembers().contains(m.userId)},
            {u"hasOptions"_s, _session->isLeader() && !isMe},
        });
    }
    return list;
}

int PartyLobbyController::memberCount() const
{
    return _session ? static_cast<int>(_session->members().size()) : 0;
}

// An empty list means the members are not known yet, so no free places are reported instead of a
// whole party of them.
int PartyLobbyController::freePlaces() const
{
    return memberCount() == 0 ? 0 : PartyLobbyRules::freePlaces(memberCount(), partySize());
}

bool PartyLobbyController::canInvite() const
{
    return hasParty() && memberCount() < partySize();
}

bool PartyLobbyController::micAvailable() const
{
    return _voice && _voice->isConnected();
}

bool PartyLobbyController::isMicMuted() const
{
    return !_voice || _voice->isMicMuted();
}

bool PartyLobbyController::isUnreachable() const
{
    return _session && _session->isUnreachable();
}

// The party service and video API come first because the session and voice are constructed with
// them. The members are declared in the same order, so destruction runs in reverse and the users
// go before what they were given. A meeting or connectivity passed to the constructor is kept;
// only a missing one is taken from the process.
void PartyLobbyController::_build()
{
    auto &services = *_services;
    if (!_meeting)
        _meeting = &MeetingPlatform::instance();
    if (!_connectivity)
        _connectivity = &Connectivity::instance();
    _parties = std::make_unique<PartyService>(services);
    _videoApi = std::make_unique<VideoChatApi>(&services.toastHub(), &services.clock());
    _session = std::make_unique<PartyLobbySession>(*_parties, services.clock(), _intent);
    _voice = std::make_unique<PartyLobbyVoice>(*_meeting, *_connectivity, services.clock(), *_videoApi);

    connect(_session.get(), &PartyLobbySession::changed, this, &PartyLobbyController::_publish);
    connect(_voice.get(), &PartyLobbyVoice::changed, this, &PartyLobbyController::_publish);
    // Voice starts only when the session is ready and has a lobby room; without a room the lobby
    // goes on with no microphone.
    connect(_session.get(), &PartyLobbySession::ready, this, [this] {
        if (!_shown() || !_session->lobbyRoomId())
            return;
        const auto name = _services->preferences().getName().value_or(QString());
        detach(_voice->join(*_session->lobbyRoomId(), _session->token(), name), lcPartyLobbyController());
    });
    connect(_session.get(), &PartyLobbySession::joinFailed, this, &PartyLobbyController::_close);
    connect(_session.get(), &PartyLobbySession::searchStarted, this,
            [this] { detach(playPartySearchPing(_services->clock()), lcPartyLobbyController()); });
    connect(_session.get(), &PartyLobbySession::searchFellThrough, this, [this](bool alone) {
        _services->toastHub().showSnackBar(
            QString::fromUtf8(alone ? PartyLobbyRules::kSearchEndedAloneText : PartyLobbyRules::kSearchFellThroughText),
            ToastHub::Type::Info);
    });
    connect(_session.get(), &PartyLobbySession::mutedByLeader, this,
            [this] { detach(_voice->silence(), lcPartyLobbyController()); });
    connect(_session.get(), &PartyLobbySession::matched, this, &PartyLobbyController::_onMatched);
    connect(_session.get(), &PartyLobbySession::ended, this, &PartyLobbyController::_onEnded);
}

void PartyLobbyController::start()
{
    detach(run(), lcPartyLobbyController());
}

// Works once per controller. _started is set before the first await, so a second call during the
// wait returns at once, while a call without services leaves it unset and can be repeated. A
// session that reports it did not start closes the lobby.
QCoro::Task<> PartyLobbyController::run()
{
    if (_started || !_services || _disposed)
        co_return;
    _started = true;
    _build();
    // Done before the first await, so a back press during loading already goes through
    // requestLeave().
    _takeBack();
    QPointer<PartyLobbyController> self(this);
    auto &preferences = _services->preferences();
    const auto userId = co_await preferences.getUserId();
    if (!self || !_shown())
        co_return;
    std::optional<QString> partyId;
    if (!_requestedPartyId.isEmpty())
        partyId = _requestedPartyId;
    const bool started = co_await _session->startSignedIn(partyId, userId.value_or(QString()));
    if (self && _shown() && !started)
        _close();
}

// Some properties share a signal: token moves with hasPartyChanged, memberCount and freePlaces
// with membersChanged. A new published property needs a field in the snapshot and a comparison
// below, or the page is not told of its changes.
void PartyLobbyController::_publish()
{
    if (_disposed)
        return;
    Published now;
    now.isLoading = isLoading();
    now.hasParty = hasParty();
    now.isLeader = isLeader();
    now.isSearching = isSearching();
    now.isStartingMatchmaking = isStartingMatchmaking();
    now.shareCode = shareCode();
    now.members = members();
    now.canInvite = canInvite();
    now.micAvailable = micAvailable();
    now.isMicMuted = isMicMuted();
    now.isUnreachable = isUnreachable();
    now.partyId = partyId();
    // The new snapshot is stored before the first signal, so a handler that leads back here
    // compares with the current state and does not emit the same change again.
    const Published before = std::exchange(_published, now);
    if (before.partyId != now.partyId)
        Q_EMIT partyIdChanged();
    if (before.isLoading != now.isLoading)
        Q_EMIT isLoadingChanged();
    if (before.hasParty != now.hasParty)
        Q_EMIT hasPartyChanged();
    if (before.isLeader != now.isLeader)
        Q_EMIT isLeaderChanged();
    if (before.isSearching != now.isSearching)
        Q_EMIT isSearchingChanged();
    if (before.isStartingMatchmaking != now.isStartingMatchmaking)
        Q_EMIT isStartingMatchmakingChanged();
    if (before.shareCode != now.shareCode)
        Q_EMIT shareCodeChanged();
    if (before.members != now.members)
        Q_EMIT membersChanged();
    if (before.canInvite != now.canInvite)
        Q_EMIT canInviteChanged();
    if (before.micAvailable != now.micAvailable)
        Q_EMIT micAvailableChanged();
    if (before.isMicMuted != now.isMicMuted)
        Q_EMIT isMicMutedChanged();
    if (before.isUnreachable != now.isUnreachable)
        Q_EMIT isUnreachableChanged();
}

void PartyLobbyController::toggleMicrophone()
{
    if (!_shown() || !micAvailable())
        return;
    // A member the leader muted cannot open their microphone again.
    if (_voice->isMicMuted() && _session->mutedMembers().contains(_session->userId())) {
        _services->toastHub().showSnackBar(QString::fromUtf8(PartyLobbyRules::kMutedByLeaderText),
                                           ToastHub::Type::Warning);
        return;
    }
    detach(_voice->toggleMicrophone(), lcPartyLobbyController());
}

void PartyLobbyController::startMatchmaking()
{
    if (!_shown() || !_session)
        return;
    detach(_session->startMatchmaking(), lcPartyLobbyController());
}

// Without a party or a token there is no leave request to make, so the lobby just closes. This
// also lets the person out while it is still loading.
void PartyLobbyController::requestLeave()
{
    if (!_shown())
        return;
    if (!hasParty() || token().isEmpty()) {
        _close();
        return;
    }
    if (!PartyLobbyRules::leaveNeedsConfirmation(isLeader(), memberCount())) {
        detach(leave(), lcPartyLobbyController());
        return;
    }
    const auto texts = PartyLobbyRules::leaveDialogTexts(isLeader());
    Q_EMIT leaveConfirmationRequested(texts.title, texts.message, texts.confirmLabel);
}

void PartyLobbyController::confirmLeave()
{
    if (_shown())
        detach(leave(), lcPartyLobbyController());
}

// The lobby still counts as shown during the await, so the party's end may close it first; the
// guard in _close() then keeps closeRequested from being emitted twice.
QCoro::Task<> PartyLobbyController::leave()
{
    if (!_session || !_shown())
        co_return;
    QPointer<PartyLobbyController> self(this);
    _voice->leave();
    co_await _session->leave();
    if (self)
        _close();
}

void PartyLobbyController::toggleMuteMember(const QString &userId, bool mute)
{
    if (!_shown() || !_session || userId.isEmpty())
        return;
    detach(_session->setMemberMuted(userId, mute), lcPartyLobbyController());
}

void PartyLobbyController::markInvited(const QString &userId)
{
    if (userId.isEmpty() || _invitedUserIds.contains(userId))
        return;
    _invitedUserIds.append(userId);
    Q_EMIT invitedUserIdsChanged();
}

// _closed is set before the session and voice are wound up, so any signal they raise meanwhile
// finds the lobby closed. Leaving the party is not requested here; leave() does that beforehand.
// The voice may already have been left by the caller and is left again in dispose(), so its
// leave() has to bear repeated calls.
void PartyLobbyController::_close()
{
    if (!_shown())
        return;
    _closed = true;
    _releaseBack();
    if (_session)
        _session->finish();
    if (_voice)
        _voice->leave();
    Q_EMIT closeRequested();
}

// Ends the lobby without closeRequested, because the page moves on to the waiting screen instead.
// The session is not finished here; dispose() does it later.
void PartyLobbyController::_onMatched(std::optional<QString> roomId, int groupSize)
{
    if (!_shown())
        return;
    // The match's call needs the process's one meeting.
    _voice->leave();
    _closed = true;
    _releaseBack();
    // The waiting screen follows the party's match alone: the party's queue
    // entry is the lobby's, so no queue service goes with it.
    QVariantMap arguments{
        {u"token"_s, _session->token()}, {u"mockMode"_s, false},
        {u"isLocalMode"_s, false},       {u"showPartnerNoShowMessage"_s, false},
        {u"partyId"_s, partyId()},       {u"partyCategory"_s, _intent},
        {u"groupSize"_s, groupSize},
    };
    // The key is left out when the room is unknown, not sent empty.
    if (roomId)
        arguments.insert(u"roomId"_s, *roomId);
    Q_EMIT waitingScreenRequested(arguments);
}

void PartyLobbyController::_onEnded(const QString &message)
{
    if (!_shown())
        return;
    _voice->leave();
    _services->toastHub().showSnackBar(message, ToastHub::Type::Info);
    _close();
}

// Compares route ids, not page names, so another lobby route on top is not mistaken for this one.
// A zero id means _takeBack() recorded no route.
bool PartyLobbyController::_isTop() const
{
    auto *navigator = _services ? _services->navigator() : nullptr;
    return navigator && _routeId != 0 && !navigator->routes().isEmpty()
           && navigator->routes().constLast().id == _routeId;
}

void PartyLobbyController::_takeBack()
{
    auto *navigator = _services ? _services->navigator() : nullptr;
    if (_backInterceptor || !navigator || navigator->routes().isEmpty()
        || navigator->topPage() != u"PartyLobbyScreen"_s)
        return;
    _routeId = navigator->routes().constLast().id;
    QPointer<PartyLobbyController> self(this);
    // The dispatcher belongs to the process and can outlive the controller, hence the QPointer.
    // Returning false declines the press, as when another screen lies on top.
    _backInterceptor = BackButtonDispatcher::instance().add([self] {
        if (!self || !self->_shown() || !self->_isTop())
            return false;
        self->requestLeave();
        return true;
    });
}

// Resetting the id makes a second call harmless, as when dispose() follows _close().
void PartyLobbyController::_releaseBack()
{
    if (_backInterceptor)
        BackButtonDispatcher::instance().remove(*_backInterceptor);
    _backInterceptor.reset();
}

// Winds up the session and voice even after _close() or a match, since only _disposed is tested.
// The flag is set first, so changes raised while winding up are no longer published, and the page
// is not asked to navigate.
void PartyLobbyController::dispose()
{
    _releaseBack();
    if (_disposed)
        return;
    _disposed = true;
    if (_session)
        _session->finish();
    if (_voice)
        _voice->leave();
}

} // namespace tovana
