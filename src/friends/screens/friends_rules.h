#pragma once

#include "friends/friend_request.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace tovana {

// The friends screens' decisions from plain values: phone numbers, the
// search box's characters, dates, the sample requests of the test accounts.
struct FriendsRules
{
    // The number as the contact lookup sends it, or an empty text when it is
    // too short to be one: a "+" only as the very first character, digits
    // kept, everything else dropped; ten digits get "+1", any other "+".
    [[nodiscard]] static QString normalizePhone(const QString &raw);
    // The search box's text with every character but a-z, A-Z, 0-9, "." and
    // "_" dropped.
    [[nodiscard]] static QString handleInput(const QString &text);
    // "Today", "Yesterday", "3 days ago", else month/day/year.
    [[nodiscard]] static QString relativeDate(const QDateTime &when, const QDateTime &now);
    // Whether the e-mail address is one of the built-in test accounts.
    [[nodiscard]] static bool isTestAccount(const QString &email, const QStringList &testAccounts);
    // The four sample requests a test account sees, times relative to nowMs.
    [[nodiscard]] static FriendRequestsResponse sampleRequests(const QString &currentUserId, qint64 nowMs);
    // Appends the samples whose id is not in the list already.
    static void mergeSamples(FriendRequestsResponse &into, const FriendRequestsResponse &samples);
    // The chip of an answered request: "label" and "tone" (pending, accepted,
    // declined, expired).
    [[nodiscard]] static QVariantMap statusChip(FriendRequestStatus status);
    // The first letter of a name in upper case, "?" for an empty name.
    [[nodiscard]] static QString initialOf(const QString &name);
};

} // namespace tovana
