/*
 * Pure functions that turn plain values into the lobby's decisions and texts, with nothing stored
 * between calls. Intents and statuses are compared as exact strings, and a value not named here
 * falls to a default: four places, the fellowship texts, or a plain refresh.
 */
#include "party_lobby_rules.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tovana::PartyLobbyRules {

int maxPartySize(const QString &intent)
{
    return intent == u"bible_study"_s ? 12 : 4;
}

QString intentEmoji(const QString &intent)
{
    if (intent == u"bible_study"_s)
        return u"📖"_s;
    if (intent == u"emotional_support"_s)
        return u"🙏"_s;
    return u"🤝"_s;
}

QString intentLabel(const QString &intent)
{
    if (intent == u"bible_study"_s)
        return u"Group Bible Study"_s;
    if (intent == u"emotional_support"_s)
        return u"Emotional Support & Prayer"_s;
    return u"Fellowship"_s;
}

StatusReaction reactToStatus(const QString &status, bool isSearching)
{
    StatusReaction r;
    if (status == u"matched"_s) {
        r.kind = StatusReaction::Kind::HandOver;
        return r;
    }
    // An expired party is as over as a disbanded one: nobody can gather in it
    // any more, so the lobby does not stay open on it.
    if (status == u"disbanded"_s || status == u"expired"_s) {
        r.kind = StatusReaction::Kind::Close;
        r.closeMessage = QString::fromUtf8(status == u"expired"_s ? kExpiredText : kDisbandedText);
        return r;
    }
    // The flags mark a difference between the backend and the lobby, so "queued" while already
    // searching sets neither. They need opposite values of isSearching and are never both true.
    r.searchFellThrough = status == u"lobby"_s && isSearching;
    r.searchStarts = status == u"queued"_s && !isSearching;
    return r;
}

bool leaveNeedsConfirmation(bool isLeader, int memberCount)
{
    // A count of 0 or 1 spares only the leader the question; anyone else is asked even then.
    return !(isLeader && memberCount <= 1);
}

LeaveDialogTexts leaveDialogTexts(bool isLeader)
{
    if (isLeader)
        return {u"Disband Party?"_s, u"As the leader, leaving will disband the party for everyone."_s, u"Disband"_s};
    return {u"Leave Party?"_s, u"Are you sure you want to leave this party?"_s, u"Leave"_s};
}

int freePlaces(int memberCount, int partySize)
{
    // Held at zero: 5 members in a party of 4 give 0, not -1.
    return std::max(0, partySize - memberCount);
}

} // namespace tovana::PartyLobbyRules
