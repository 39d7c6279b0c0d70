#pragma once

#include "foundation/party_service.h"
#include "platform/clock.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace tovana {

// The party behind one lobby: creates or joins it, follows its status every
// 3 seconds and carries the leader's requests (start matchmaking, mute) and
// leaving. It says what the lobby must do with signals; once the party is
// handed over or over, later answers are ignored.
class PartyLobbySession : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kPollMs = 3000;

    PartyLobbySession(PartyService &parties, Clock &clock, QString intent, QObject *parent = nullptr);

    // Without a party id a new party is created, with the person as its
    // leader; with one, that party is joined (also by a person already in it).
    QCoro::Task<> start(std::optional<QString> partyId, QString token, QString userId);
    // start() for the signed-in person, with the stored token; false, with
    // nothing sent, when nobody is signed in.
    QCoro::Task<bool> startSignedIn(std::optional<QString> partyId, QString userId);
    QCoro::Task<> startMatchmaking();
    QCoro::Task<> setMemberMuted(QString userId, bool mute);
    // Stops following the party and tells the backend the person left; a
    // leader's leave disbands it for everyone.
    QCoro::Task<> leave();
    // Nothing more from the backend is applied (the lobby closed).
    void finish();

    [[nodiscard]] const QString &intent() const { return _intent; }
    [[nodiscard]] const std::optional<QString> &partyId() const { return _partyId; }
    [[nodiscard]] const std::optional<QString> &shareCode() const { return _shareCode; }
    [[nodiscard]] const std::optional<QString> &lobbyRoomId() const { return _lobbyRoomId; }
    [[nodiscard]] const QString &token() const { return _token; }
    [[nodiscard]] const QString &userId() const { return _userId; }
    [[nodiscard]] bool isLeader() const { return _isLeader; }
    [[nodiscard]] bool isLoading() const { return _isLoading; }
    [[nodiscard]] bool isSearching() const { return _isSearching; }
    [[nodiscard]] bool isStartingMatchmaking() const { return _isStartingMatchmaking; }
    [[nodiscard]] const QList<PartyMember> &members() const { return _members; }
    [[nodiscard]] const QSet<QString> &mutedMembers() const { return _mutedMembers; }
    [[nodiscard]] bool isPolling() const { return _pollTimer != nullptr; }
    // The last status request got no answer from the service (down, or
    // the network gone); the next answer clears it.
    [[nodiscard]] bool isUnreachable() const { return _unreachable; }
    [[nodiscard]] bool isFinished() const { return _finished; }

Q_SIGNALS:
    void changed();
    // The party was created or joined: the lobby voice may start.
    void ready();
    // The join was refused (the service showed why): the lobby closes.
    void joinFailed();
    // The party began searching (the leader's start or a "queued" status).
    void searchStarted();
    // The search returned to the lobby without a group; alone: everyone but
    // the person left the party meanwhile.
    void searchFellThrough(bool alone);
    void matched(std::optional<QString> roomId, int groupSize);
    // Disbanded, expired or gone from the backend: the person is told the
    // message and the lobby closes.
    void ended(QString message);
    // The status lists the person among the members the leader muted.
    void mutedByLeader();

private:
    QCoro::Task<> _create();
    QCoro::Task<> _join(QString partyId);
    void _startPolling();
    void _stopPolling();
    QCoro::Task<> _tick();
    void _apply(const PartyStatusAnswer &answer);

    PartyService &_parties;
    Clock &_clock;
    QString _intent;
    QString _token;
    QString _userId;
    std::optional<QString> _partyId;
    std::optional<QString> _shareCode;
    std::optional<QString> _lobbyRoomId;
    bool _isLeader = false;
    bool _isLoading = true;
    bool _isSearching = false;
    bool _isStartingMatchmaking = false;
    bool _finished = false;
    bool _unreachable = false;
    QList<PartyMember> _members;
    QSet<QString> _mutedMembers;
    QPointer<ClockTimer> _pollTimer;
};

} // namespace tovana
