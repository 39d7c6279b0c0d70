#pragma once

#include <QString>

namespace tovana {

// The lobby's judgements from plain values: the party's size and title by
// its intent, what one status answer asks of the lobby, and whether leaving
// needs the person's confirmation.
namespace PartyLobbyRules {

// The places offered and shown; the backend keeps its own limit.
[[nodiscard]] int maxPartySize(const QString &intent);
[[nodiscard]] QString intentEmoji(const QString &intent);
[[nodiscard]] QString intentLabel(const QString &intent);

struct StatusReaction
{
    enum class Kind {
        // Stay and take the answer's members, share code and muted list.
        Refresh,
        // A group was formed: on to the waiting screen.
        HandOver,
        // The party is over: stop, leave the voice, tell the person, close.
        Close,
    };
    Kind kind = Kind::Refresh;
    // "queued" seen while not searching: the search starts here.
    bool searchStarts = false;
    // "lobby" seen while searching: the search ended without a group.
    bool searchFellThrough = false;
    QString closeMessage;
};

[[nodiscard]] StatusReaction reactToStatus(const QString &status, bool isSearching);

// A leader alone in the party leaves without being asked.
[[nodiscard]] bool leaveNeedsConfirmation(bool isLeader, int memberCount);

struct LeaveDialogTexts
{
    QString title;
    QString message;
    QString confirmLabel;
};
[[nodiscard]] LeaveDialogTexts leaveDialogTexts(bool isLeader);

// Free places shown after the members: none when they fill the party.
[[nodiscard]] int freePlaces(int memberCount, int partySize);

inline constexpr auto kSearchFellThroughText = "Match didn't go through. Ready to search again!";
// The search ended because everyone but the leader left the party.
inline constexpr auto kSearchEndedAloneText = "Everyone else left the party, so the search stopped.";
inline constexpr auto kDisbandedText = "Party has been disbanded";
inline constexpr auto kExpiredText = "This party has expired";
inline constexpr auto kGoneText = "This party no longer exists";
inline constexpr auto kUnreachableText = "Can't reach the party service. Trying again…";
inline constexpr auto kMutedByLeaderText = "You have been muted by the party leader";

} // namespace PartyLobbyRules

} // namespace tovana
