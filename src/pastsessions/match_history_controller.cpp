/*
 * Holds the past rooms and the blocked and pending ids, and turns them into rows for the page.
 * Services have to be set before open() does anything; open() decides the test-account flag and
 * then loads, and load() replaces the rooms and the sets as its reads come back. Rows are not
 * cached: items() folds the rooms again on each call, and openRow() looks its index up in a fresh
 * fold. Friendship is asked of the friend service while a row is built, whereas blocked and
 * pending come from the sets kept here.
 */
#include "match_history_controller.h"

#include "friend_sets.h"

#include "call/video_chat_api.h"
#include "foundation/age_text.h"
#include "foundation/auth_bridge.h"
#include "foundation/mixpanel_analytics_service.h"
#include "foundation/preferences.h"
#include "foundation/user_api_service.h"
#include "friends/friend_request_service.h"
#include "platform/clock.h"
#include "platform/detach.h"
#include "platform/key_value_store.h"
#include "shell/app_navigator.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
Q_LOGGING_CATEGORY(lcMatchHistory, "tovana.pastsessions.matchhistory")
} // namespace

MatchHistoryController::MatchHistoryController(QObject *parent)
    : QObject(parent)
{
    // This id is the one collapse() leaves out of each room's participants; a change shows when
    // the rows are next built.
    AuthBridgeEvents::followPerson(this, [this](const QString &id) { _currentUserId = id; });
}

MatchHistoryController::~MatchHistoryController() = default;

void MatchHistoryController::setServices(AppServices *services)
{
    if (_services == services)
        return;
    // The old services' friend signal is cut before the pointer changes; otherwise it would go on
    // refreshing rows that now read from another service.
    if (_services)
        disconnect(&FriendRequestService::of(*_services), nullptr, this, nullptr);
    _services = services;
    if (_services) {
        // Friendship is not stored here, so forwarding the signal is enough: the page reads the
        // rows again and each row asks the service anew.
        connect(&FriendRequestService::of(*_services), &FriendRequestService::friendsChanged, this,
                &MatchHistoryController::rowsChanged);
    }
    Q_EMIT servicesChanged();
}

QSet<QString> MatchHistoryController::friendIds() const
{
    return _services ? friendIdSet(FriendRequestService::of(*_services).friends()) : QSet<QString>();
}

bool MatchHistoryController::_isFriend(const QString &userId) const
{
    // Without services nobody counts as a friend, so a row falls through to the pending or the add
    // badge.
    return _services && FriendRequestService::of(*_services).isFriend(userId);
}

void MatchHistoryController::open()
{
    if (!_services)
        return;
    // Both sides are lowercased, so the match ignores case. A missing email becomes an empty
    // string, which the loop refuses to match even if the list holds an empty entry.
    const auto email = _services->preferences().getEmail().value_or(QString()).toLower();
    const auto accounts =
        _services->settingsStore().getStringList(QLatin1StringView(kTestAccountsKey)).value_or(QStringList());
    // Cleared first, so that a second open() with an email no longer on the list drops the flag.
    _isTestAccount = false;
    for (const auto &account : accounts) {
        if (!email.isEmpty() && account.toLower() == email)
            _isTestAccount = true;
    }
    reload();
}

void MatchHistoryController::reload()
{
    // load() raises _isLoading before its first wait, so a reload() while one is running does
    // nothing. A direct call to load() does not pass this check.
    if (_services && !_isLoading)
        detach(load(), lcMatchHistory());
}

void MatchHistoryController::_setLoading(bool loading, bool failed)
{
    if (_isLoading == loading && _loadFailed == failed)
        return;
    // One signal serves both flags, so both are written before it goes out.
    _isLoading = loading;
    _loadFailed = failed;
    Q_EMIT isLoadingChanged();
}

QCoro::Task<> MatchHistoryController::load()
{
    // The controller can be destroyed during any wait below. The coroutine lives on without it, so
    // self is tested after a wait before any member is touched.
    QPointer<MatchHistoryController> self(this);
    auto *services = _services.data();
    if (!services)
        co_return;
    // The second argument defaults to false, so this also clears loadFailed: a retry takes the
    // error off the page while it runs.
    _setLoading(true);
    // Arguments are bound before the wait: a temporary in the awaited
    // expression itself is not safe with this compiler.
    auto userIdTask = services->preferences().getUserId();
    const auto userId = co_await std::move(userIdTask);
    if (!self)
        co_return;

    // The rooms first: without them there is nothing to show, and a backend
    // that does not answer is told at once rather than after every retry of
    // the other reads.
    VideoChatApi api(&services->toastHub(), &services->clock());
    auto roomsTask = api.getVideoHistory();
    const auto history = co_await std::move(roomsTask);
    if (!self)
        co_return;
    // Signed out is not reported as a failed load: loading ends, and the rooms, the sets and the
    // current id stay as they were.
    if (history.signedOut) {
        _setLoading(false);
        co_return;
    }
    _currentUserId = userId.value_or(QString());
    if (!history.answer) {
        // The rooms shown stay: a failed read says nothing of the history.
        qCWarning(lcMatchHistory) << "Error loading video history: the rooms could not be read";
        // The samples join whatever rooms are already held, so a test account has rows even when
        // its first load fails.
        if (_isTestAccount)
            _rooms = withSampleRooms(_rooms, _currentUserId, services->clock().now());
        _setLoading(false, true);
        Q_EMIT rowsChanged();
        co_return;
    }

    // The three sets side by side: each starts before any is awaited.
    UserApiService users;
    auto &friends = FriendRequestService::of(*services);
    auto blockedTask = users.getBlockedUserIDs();
    // Brings the shared friend list up to date; a failure keeps it as it was.
    auto friendsTask = friends.getFriends();
    auto pendingTask = friends.getPendingRequests();
    // All three are already running, so these waits together last about as long as the slowest.
    // Only locals are touched between them, which is why one test of self after the last is
    // enough.
    const auto blocked = co_await std::move(blockedTask);
    co_await std::move(friendsTask);
    const auto pending = co_await std::move(pendingTask);
    if (!self)
        co_return;
    // A good answer replaces the whole set, including ids that markBlocked() added in the
    // meantime.
    if (blocked && blocked->isSuccess() && blocked->data())
        _blockedIds = *blocked->data();
    if (pending.isSuccess() && pending.data())
        _pendingIds = pendingIdSet(*pending.data());

    auto rooms = *history.answer;
    if (_isTestAccount)
        rooms = withSampleRooms(rooms, _currentUserId, services->clock().now());
    // The rooms are in place before either signal, so a handler of isLoadingChanged that asks for
    // the rows already gets the new ones.
    _rooms = rooms;
    _setLoading(false);
    Q_EMIT rowsChanged();
}

QList<MatchHistoryItem> MatchHistoryController::items() const
{
    return MatchHistoryItem::collapse(_rooms, _currentUserId);
}

QVariantList MatchHistoryController::rows() const
{
    QVariantList rows;
    for (const auto &item : items())
        rows.append(item.isGroup ? _groupRow(item) : _singleRow(item));
    return rows;
}

QVariantMap MatchHistoryController::_singleRow(const MatchHistoryItem &item) const
{
    const auto &id = item.partner.userId;
    const bool blocked = _blockedIds.contains(id);
    QString badge;
    QString tone;
    // Blocked wins over friend and pending: badge and tone stay empty, and the name and picture
    // are withheld below. Friend in turn wins over pending, so an accepted request still in the
    // pending set shows as "Friends".
    if (blocked) {
    } else if (_isFriend(id)) {
        badge = u"Friends"_s;
        tone = u"friend"_s;
    } else if (_pendingIds.contains(id)) {
        badge = u"Pending"_s;
        tone = u"pending"_s;
    } else {
        badge = u"Add Friend"_s;
        tone = u"brand"_s;
    }
    const auto now = _services ? _services->clock().now() : QDateTime::currentDateTime();
    // The count chip is empty for a single meeting and reads "3x" after three.
    return {
        {u"kind"_s, u"single"_s},
        {u"title"_s, blocked ? u"Blocked User"_s : item.partner.username.value_or(u"Unknown"_s)},
        {u"avatarUrl"_s, blocked ? QString() : item.partner.avatarUrl.value_or(QString())},
        {u"blocked"_s, blocked},
        {u"durationText"_s, item.durationString()},
        {u"ageText"_s, ageText(item.startTime, now)},
        {u"countChip"_s, item.matchCount > 1 ? QString::number(item.matchCount) + u'x' : QString()},
        {u"badge"_s, badge},
        {u"badgeTone"_s, tone},
    };
}

QVariantMap MatchHistoryController::_groupRow(const MatchHistoryItem &item) const
{
    // The participants leave out the person, hence the + 1 in the count chip. Six others give the
    // chip "7", three names followed by " +3", four avatars and a moreCount of 2.
    const auto count = item.participants.size();
    QStringList names;
    QVariantList avatars;
    qsizetype friends = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const auto &person = item.participants.at(i);
        if (i < 3)
            names.append(person.username.value_or(u"Unknown"_s));
        if (i < 4)
            avatars.append(person.avatarUrl.value_or(QString()));
        // Friends are counted over all participants, not just those whose name or avatar is shown.
        if (_isFriend(person.userId))
            ++friends;
    }
    auto namesLine = names.join(u", "_s);
    if (count > 3)
        namesLine += u" +"_s + QString::number(count - 3);
    const auto now = _services ? _services->clock().now() : QDateTime::currentDateTime();
    // The badge reads "View Group" without friends, "1 Friend" for one and "2 Friends" for two.
    return {
        {u"kind"_s, u"group"_s},
        {u"title"_s, groupRoomTitle(item.roomType)},
        {u"countChip"_s, QString::number(count + 1)},
        {u"namesLine"_s, namesLine},
        {u"avatars"_s, avatars},
        {u"moreCount"_s, count > 4 ? int(count - 4) : 0},
        {u"blocked"_s, false},
        {u"durationText"_s, item.durationString()},
        {u"ageText"_s, ageText(item.startTime, now)},
        {u"badge"_s, friends == 0 ? u"View Group"_s
                                  : QString::number(friends) + u" Friend"_s + (friends >= 2 ? u"s"_s : QString())},
        {u"badgeTone"_s, friends == 0 ? u"brand"_s : u"friend"_s},
    };
}

void MatchHistoryController::openRow(int index)
{
    // The local list keeps the item alive for the reference taken below.
    const auto all = items();
    if (!_services || index < 0 || index >= all.size())
        return;
    const auto &item = all.at(index);
    auto *navigator = _services->navigator();
    // The controller itself travels along, so that the detail can call markPending() and
    // markBlocked() on it.
    QVariantMap arguments{{u"item"_s, QVariant::fromValue(item)},
                          {u"roomId"_s, item.latestRoom.roomId},
                          {u"history"_s, QVariant::fromValue<QObject *>(this)}};
    if (!item.isGroup) {
        const auto &id = item.partner.userId;
        // A blocked partner's row does not open, and the tap is not tracked either.
        if (_blockedIds.contains(id))
            return;
        _services->productAnalytics().track(
            u"match_history_tap_session_detail"_s,
            {{u"partner_id"_s, id}, {u"is_friend"_s, _isFriend(id)}, {u"match_count"_s, item.matchCount}});
        arguments.insert(u"isFriend"_s, _isFriend(id));
        arguments.insert(u"isPending"_s, _pendingIds.contains(id));
    } else {
        _services->productAnalytics().track(
            u"match_history_tap_group_detail"_s,
            {{u"room_type"_s, item.roomType}, {u"participant_count"_s, int(item.participants.size())}});
        // A group has no single partner, so the state goes by user id in two maps, while the two
        // plain flags are still passed, as false.
        QVariantMap friendMap;
        QVariantMap pendingMap;
        for (const auto &person : item.participants) {
            friendMap.insert(person.userId, _isFriend(person.userId));
            pendingMap.insert(person.userId, _pendingIds.contains(person.userId));
        }
        arguments.insert(u"isFriend"_s, false);
        arguments.insert(u"isPending"_s, false);
        arguments.insert(u"friendStatusMap"_s, friendMap);
        arguments.insert(u"pendingStatusMap"_s, pendingMap);
    }
    if (navigator)
        navigator->push(u"SessionDetailScreen"_s, arguments);
}

void MatchHistoryController::markPending(const QString &userId)
{
    // A known id returns without a signal, so the rows are not built again for nothing.
    if (userId.isEmpty() || _pendingIds.contains(userId))
        return;
    _pendingIds.insert(userId);
    Q_EMIT rowsChanged();
}

void MatchHistoryController::markBlocked(const QString &userId)
{
    // The id may stay in the pending set as well; _singleRow() and openRow() test the blocked set
    // first.
    if (userId.isEmpty() || _blockedIds.contains(userId))
        return;
    _blockedIds.insert(userId);
    Q_EMIT rowsChanged();
}

} // namespace tovana
