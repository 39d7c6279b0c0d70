/*
 * Decisions and texts for the friends screens, worked out from arguments alone: no state is kept
 * and no service is called, so the time, the account list and the user id are passed in.
 * handleInput and initialOf serve the search, while the controller builds its request rows with
 * statusChip and relativeDate. For a test account it passes the result of sampleRequests to
 * mergeSamples, which changes the given response in place.
 */
#include "friends_rules.h"

using namespace Qt::StringLiterals;

namespace tovana {

QString FriendsRules::normalizePhone(const QString &raw)
{
    QString kept;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if ((c == u'+' && i == 0) || (c >= u'0' && c <= u'9'))
            kept.append(c);
    }
    // "(202) 555-0143" leaves ten digits and becomes "+12025550143".
    if (!kept.startsWith(u'+'))
        kept.prepend(kept.size() == 10 ? u"+1"_s : u"+"_s);
    // The length counts the "+", so at least seven digits are needed: "555-0143" becomes
    // "+5550143", eight characters, and passes, while six digits give seven characters and an
    // empty text.
    return kept.size() < 8 ? QString() : kept;
}

QString FriendsRules::handleInput(const QString &text)
{
    QString kept;
    for (const QChar c : text) {
        // Explicit ranges keep to ASCII, where QChar::isLetter would also let "é" through: "@josé
        // r" gives "josr".
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' || c == u'_')
            kept.append(c);
    }
    return kept;
}

QString FriendsRules::relativeDate(const QDateTime &when, const QDateTime &now)
{
    // Counts whole spans of 24 hours, not calendar days: 23 hours ago is "Today" even across
    // midnight, and 47 hours ago is "Yesterday". The division rounds toward zero, so a time less
    // than a day ahead is "Today" too, and one further ahead falls through to the date.
    const qint64 days = when.msecsTo(now) / (24LL * 3600 * 1000);
    if (days == 0)
        return u"Today"_s;
    if (days == 1)
        return u"Yesterday"_s;
    if (days >= 2 && days <= 6)
        return QString::number(days) + u" days ago"_s;
    const auto local = when.toLocalTime().date();
    return u"%1/%2/%3"_s.arg(local.month()).arg(local.day()).arg(local.year());
}

bool FriendsRules::isTestAccount(const QString &email, const QStringList &testAccounts)
{
    if (email.isEmpty())
        return false;
    const auto lower = email.toLower();
    for (const auto &account : testAccounts) {
        if (account.toLower() == lower)
            return true;
    }
    return false;
}

FriendRequestsResponse FriendsRules::sampleRequests(const QString &currentUserId, qint64 nowMs)
{
    constexpr qint64 hour = 3600LL * 1000;
    const QString me = currentUserId.isEmpty() ? u"mock-current-user"_s : currentUserId;
    const auto at = [nowMs](qint64 offset) { return QDateTime::fromMSecsSinceEpoch(nowMs + offset, Qt::UTC); };
    const auto sample = [&](const QString &id, bool received, const QString &other, const QString &name,
                            FriendRequestStatus status, qint64 created, qint64 expires) {
        FriendRequest request;
        request.requestId = id;
        const QString avatar = u"https://i.pravatar.cc/150?u="_s + other;
        request.fromUserId = received ? other : me;
        request.fromUserName = received ? name : u"Test User"_s;
        request.fromUserAvatar = received ? std::optional<QString>(avatar) : std::nullopt;
        request.toUserId = received ? me : other;
        request.toUserName = received ? u"Test User"_s : name;
        request.toUserAvatar = received ? std::nullopt : std::optional<QString>(avatar);
        request.status = status;
        request.createdAt = at(created);
        request.expiresAt = at(expires);
        return request;
    };
    FriendRequestsResponse samples;
    samples.received.append(sample(u"mock-req-1"_s, true, u"mock-match-1"_s, u"Maya Chen"_s,
                                   FriendRequestStatus::pending, -4 * hour, 44 * hour));
    samples.received.append(sample(u"mock-req-2"_s, true, u"mock-match-4"_s, u"Jordan Blake"_s,
                                   FriendRequestStatus::pending, -24 * hour, 24 * hour));
    samples.sent.append(sample(u"mock-req-3"_s, false, u"mock-match-2"_s, u"Alex Rivera"_s,
                               FriendRequestStatus::pending, -12 * hour, 36 * hour));
    auto declined = sample(u"mock-req-4"_s, false, u"mock-match-3"_s, u"Sam Okafor"_s, FriendRequestStatus::declined,
                           -72 * hour, -24 * hour);
    // Two days back, between its creation 72 hours ago and its expiry 24 hours ago, so its sent
    // row reads "2 days ago".
    declined.respondedAt = at(-48 * hour);
    samples.sent.append(declined);
    return samples;
}

void FriendsRules::mergeSamples(FriendRequestsResponse &into, const FriendRequestsResponse &samples)
{
    const auto merge = [](QList<FriendRequest> &list, const QList<FriendRequest> &add) {
        // The ids are gathered before anything is added, so requests already in the list win over
        // samples with the same id and stay in front.
        QSet<QString> ids;
        for (const auto &request : std::as_const(list))
            ids.insert(request.requestId);
        for (const auto &request : add) {
            if (!ids.contains(request.requestId))
                list.append(request);
        }
    };
    merge(into.received, samples.received);
    merge(into.sent, samples.sent);
}

QVariantMap FriendsRules::statusChip(FriendRequestStatus status)
{
    switch (status) {
    case FriendRequestStatus::pending:
        return {{u"label"_s, u"Pending"_s}, {u"tone"_s, u"pending"_s}};
    case FriendRequestStatus::accepted:
        return {{u"label"_s, u"Accepted"_s}, {u"tone"_s, u"accepted"_s}};
    case FriendRequestStatus::declined:
        return {{u"label"_s, u"Declined"_s}, {u"tone"_s, u"declined"_s}};
    case FriendRequestStatus::expired:
        // Expired leaves the switch and shares the return below, which also catches a value
        // outside the four cases.
        break;
    }
    return {{u"label"_s, u"Expired"_s}, {u"tone"_s, u"expired"_s}};
}

QString FriendsRules::initialOf(const QString &name)
{
    const auto trimmed = name.trimmed();
    return trimmed.isEmpty() ? u"?"_s : trimmed.left(1).toUpper();
}

} // namespace tovana
