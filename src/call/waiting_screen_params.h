#pragma once

#include "matchmaking_status.h"

#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace tovana {

// What the page that opens the waiting screen passes; fixed for its life.
struct WaitingScreenParams
{
    QString token;
    std::optional<QStringList> interests;
    bool mockMode = false;
    bool isLocalMode = false;
    bool showPartnerNoShowMessage = false;
    std::optional<QString> partyId;
    std::optional<QString> partyCategory;
    std::optional<int> groupSize;
    std::optional<QString> roomId;

    // From a navigator's arguments; absent and empty values are none.
    [[nodiscard]] static WaitingScreenParams fromVariant(const QVariantMap &arguments);
    // The party kinds: "Meet Christians" and the Bible study group.
    [[nodiscard]] bool isMeetChristians() const { return partyCategory == QStringLiteral("make_friends"); }
    [[nodiscard]] bool isBibleStudy() const { return partyCategory == QStringLiteral("bible_study"); }
};

// A match as the waiting screen keeps it ("name", "age", "location",
// "imageUrl", "roomId", "matchedUserId", "isPrivateRoom", "isVerified"), from
// the queue's status.
[[nodiscard]] QVariantMap matchDetailsFrom(const MatchmakingStatus &status);

// The partner as the views show them: "name", "label" ("Ann - 24"),
// "firstName", "imageUrl"; empty without a match.
[[nodiscard]] QVariantMap partnerCard(const std::optional<QVariantMap> &match);

// The call screen's arguments for a one-to-one match; none without a room.
[[nodiscard]] std::optional<QVariantMap> pairCallArguments(const WaitingScreenParams &params, const QVariantMap &match);

// A match detail's text; none when absent or empty.
[[nodiscard]] std::optional<QString> matchText(const std::optional<QVariantMap> &match, const QString &key);

} // namespace tovana
