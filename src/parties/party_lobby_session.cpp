/*
 * Runs one party from its creation or joining to its end, as coroutines around the PartyService
 * requests. start() obtains the party and sets a repeating timer going; each tick fetches the
 * status and hands it to _apply, which updates the fields first and emits the signals after.
 * _finished is a one-way latch: creating, joining, polling, starting the search and muting all
 * test it after their request, together with a QPointer to the session, because either may have
 * changed during the wait.
 */
#include "party_lobby_session.h"

#include "party_lobby_rules.h"

#include "foundation/signed_in_request.h"
#include "platform/clock.h"
#include "platform/detach.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

namespace tovana {

Q_LOGGING_CATEGORY(lcPartyLobby, "tovana.parties.lobby")

namespace {
std::optional<QString> nonEmpty(const QString &text)
{
    // An empty text from the service becomes "no value", so the getters' optionals never hold an
    // empty id or code from here.
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}
} // namespace

PartyLobbySession::PartyLobbySession(PartyService &parties, Clock &clock, QString intent, QObject *parent)
    : QObject(parent)
    , _parties(parties)
    , _clock(clock)
    , _intent(std::move(intent))
{
}

QCoro::Task<> PartyLobbySession::start(std::optional<QString> partyId, QString token, QString userId)
{
    // Both are stored before the first request, since _create and _join read the token from the
    // field, as do the later requests. The user id is only compared with the muted list.
    _token = std::move(token);
    _userId = std::move(userId);
    if (partyId)
        co_await _join(*partyId);
    else
        co_await _create();
}

QCoro::Task<bool> PartyLobbySession::startSignedIn(std::optional<QString> partyId, QString userId)
{
    QPointer<PartyLobbySession> self(this);
    const auto token = co_await signedInToken(TokenProvider::instance());
    // The session may be deleted while the token is read, so self is tested before start() touches
    // any field. The true returned below means that start() ran, not that a party was obtained.
    if (!self || !token)
        co_return false;
    co_await start(std::move(partyId), *token, std::move(userId));
    co_return true;
}

QCoro::Task<> PartyLobbySession::_create()
{
    QPointer<PartyLobbySession> self(this);
    const auto answer = co_await _parties.createParty(_intent, _token);
    if (!self || _finished)
        co_return;
    // Cleared before the answer is tested, so a failed creation ends the loading state too. A
    // refused join leaves it set and emits joinFailed instead.
    _isLoading = false;
    if (!answer) {
        // The service told the person why; the lobby stays without a party.
        Q_EMIT changed();
        co_return;
    }
    _partyId = nonEmpty(answer->partyId);
    _shareCode = nonEmpty(answer->shareCode);
    _lobbyRoomId = nonEmpty(answer->lobbyRoomId);
    _isLeader = true;
    _members = answer->members;
    Q_EMIT changed();
    // The timer exists before ready goes out, so a slot on ready already finds isPolling() true.
    _startPolling();
    Q_EMIT ready();
}

QCoro::Task<> PartyLobbySession::_join(QString partyId)
{
    QPointer<PartyLobbySession> self(this);
    const auto answer = co_await _parties.joinParty(partyId, _token);
    if (!self || _finished)
        co_return;
    if (!answer) {
        Q_EMIT joinFailed();
        co_return;
    }
    // The id asked for is kept. The share code stays unset after a join until a status answer
    // brings one.
    _partyId = partyId;
    _lobbyRoomId = nonEmpty(answer->lobbyRoomId);
    _isLeader = answer->isLeader;
    _isLoading = false;
    _members = answer->members;
    Q_EMIT changed();
    _startPolling();
    Q_EMIT ready();
}

void PartyLobbySession::_startPolling()
{
    // Drops an earlier timer first, so two never tick side by side. The first status request goes
    // out one full interval after this call, not at once.
    _stopPolling();
    _pollTimer = _clock.createTimer(this);
    _pollTimer->setSingleShot(false);
    // Ticks do not wait for each other: a slow answer overlaps the next ask.
    connect(_pollTimer, &ClockTimer::timeout, this, [this] { detach(_tick(), lcPartyLobby()); });
    _pollTimer->start(kPollMs);
}

void PartyLobbySession::_stopPolling()
{
    if (_pollTimer) {
        _pollTimer->stop();
        // Deleted later rather than here, because a tick answered without a wait gets to this
        // point from inside the timer's own timeout signal.
        _pollTimer->deleteLater();
    }
    // isPolling() reads this pointer, so it must be null as soon as polling stops.
    _pollTimer = nullptr;
}

QCoro::Task<> PartyLobbySession::_tick()
{
    if (!_partyId || _token.isEmpty() || _finished)
        co_return;
    QPointer<PartyLobbySession> self(this);
    const auto reply = co_await _parties.fetchPartyStatus(*_partyId, _token);
    // A tick that was already under way when the party was handed over or
    // ended brings nothing more: a second "matched" must not hand over twice.
    if (!self || _finished)
        co_return;
    if (reply.gone) {
        // The backend no longer knows the party (it ended while the service
        // was down, or was removed): nothing here can work any more.
        _stopPolling();
        // Latched before ended is emitted, so a slot that calls back into the session, or an
        // overlapping tick, already finds it finished.
        _finished = true;
        qCDebug(lcPartyLobby) << "Party gone from the backend";
        Q_EMIT ended(QString::fromUtf8(PartyLobbyRules::kGoneText));
        co_return;
    }
    // Only a change is announced: ten unanswered polls in a row emit changed once, and the next
    // answered one emits it again.
    if (_unreachable != reply.unreachable) {
        _unreachable = reply.unreachable;
        Q_EMIT changed();
    }
    if (reply.answer)
        _apply(*reply.answer);
}

void PartyLobbySession::_apply(const PartyStatusAnswer &answer)
{
    // Judged against _isSearching as it was before this answer; the field is changed only further
    // down.
    const auto reaction = PartyLobbyRules::reactToStatus(answer.status, _isSearching);
    using Kind = PartyLobbyRules::StatusReaction::Kind;
    if (reaction.kind == Kind::HandOver) {
        _stopPolling();
        _finished = true;
        // This answer's own member list is not applied on a hand-over, so without a total the size
        // is that of the list stored last: three stored members give 3.
        const int groupSize = answer.totalParticipants.value_or(static_cast<int>(_members.size()));
        qCDebug(lcPartyLobby) << "Party matched; group of" << groupSize;
        Q_EMIT matched(nonEmpty(answer.roomId), groupSize);
        return;
    }
    if (reaction.kind == Kind::Close) {
        _stopPolling();
        _finished = true;
        qCDebug(lcPartyLobby) << "Party over:" << answer.status;
        Q_EMIT ended(reaction.closeMessage);
        return;
    }
    bool moved = false;
    if (reaction.searchFellThrough) {
        _isSearching = false;
        moved = true;
    }
    if (reaction.searchStarts) {
        _isSearching = true;
        moved = true;
    }
    // An answer without members (a party always has its leader) changes
    // nothing of the party's picture.
    const bool refresh = !answer.members.isEmpty();
    // Must be worked out before _members is replaced, as it compares the old list with the new.
    // Going from 2 members to 1 gives true, staying at 1 gives false.
    const bool leftAlone = refresh && answer.members.size() < 2 && _members.size() >= 2;
    if (refresh) {
        _members = answer.members;
        // An empty code keeps the known one. The muted list is replaced whole, so the answer wins
        // over what setMemberMuted stored.
        if (!answer.shareCode.isEmpty())
            _shareCode = answer.shareCode;
        _mutedMembers = QSet<QString>(answer.mutedMembers.cbegin(), answer.mutedMembers.cend());
        moved = true;
    }
    // One changed covers all the updates and goes out before the specific signals, whose slots
    // then read the new state.
    if (moved)
        Q_EMIT changed();
    if (reaction.searchFellThrough)
        Q_EMIT searchFellThrough(leftAlone);
    if (reaction.searchStarts)
        Q_EMIT searchStarted();
    // Emitted for each such answer, not only the first, so it repeats with the polls while the
    // person stays on the list.
    if (refresh && !_userId.isEmpty() && _mutedMembers.contains(_userId))
        Q_EMIT mutedByLeader();
}

QCoro::Task<> PartyLobbySession::startMatchmaking()
{
    // _isStartingMatchmaking turns away a second press while the first request is still out.
    if (!_partyId || _token.isEmpty() || !_isLeader || _isStartingMatchmaking || _finished)
        co_return;
    QPointer<PartyLobbySession> self(this);
    _isStartingMatchmaking = true;
    Q_EMIT changed();
    const auto answer = co_await _parties.startPartyMatchmaking(*_partyId, _token);
    if (!self || _finished)
        co_return;
    _isStartingMatchmaking = false;
    // A poll may have seen "queued" during the request and announced the search already; the test
    // keeps searchStarted from going out twice.
    if (answer && !_isSearching) {
        _isSearching = true;
        Q_EMIT changed();
        Q_EMIT searchStarted();
        co_return;
    }
    Q_EMIT changed();
    // A refused start may mean the party is gone: ask now rather than
    // leave the button seeming to do nothing until the next poll.
    if (!answer)
        co_await _tick();
}

QCoro::Task<> PartyLobbySession::setMemberMuted(QString userId, bool mute)
{
    if (!_partyId || _token.isEmpty() || !_isLeader || _finished)
        co_return;
    QPointer<PartyLobbySession> self(this);
    const bool done = co_await _parties.muteMember(userId, mute, *_partyId, _token);
    // The set changes only once the service has confirmed, so a refused request leaves the picture
    // as it was.
    if (!self || !done || _finished)
        co_return;
    if (mute)
        _mutedMembers.insert(userId);
    else
        _mutedMembers.remove(userId);
    Q_EMIT changed();
}

QCoro::Task<> PartyLobbySession::leave()
{
    // Stopped and latched before the request, so a status answer already on its way is not applied
    // while the leave is being sent. Without a party there is nobody to tell.
    _stopPolling();
    _finished = true;
    if (!_partyId || _token.isEmpty())
        co_return;
    // Its answer changes nothing: the lobby closes either way.
    co_await _parties.leaveParty(*_partyId, _token);
}

void PartyLobbySession::finish()
{
    // The same ending as leave() but without a request, so the backend still counts the person as
    // a member. Calling it again is harmless.
    _stopPolling();
    _finished = true;
}

} // namespace tovana
