/*
 * Backs the detail page of one match-history row: it derives the texts to show from the item
 * passed in and runs the friend, block and report requests. setServices() and setArguments() come
 * first, then open(), which records the view and starts a friend-state refresh. Friend state
 * starts from the arguments and is overwritten by the friend service's lists once they are known.
 * The requests are coroutines that may outlive the page, so each holds a QPointer to the
 * controller and stops after a wait if it is gone. Outcomes leave as signals for the page and the
 * match history.
 */
#include "session_detail_controller.h"

#include "friend_sets.h"
#include "match_history_controller.h"

#include "foundation/mixpanel_analytics_service.h"
#include "foundation/preferences.h"
#include "foundation/safety_api.h"
#include "foundation/user_api_service.h"
#include "friends/friend_request_service.h"
#include "incall/report_user_dialog_controller.h"
#include "platform/detach.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
Q_LOGGING_CATEGORY(lcSessionDetail, "tovana.pastsessions.sessiondetail")
} // namespace

SessionDetailController::SessionDetailController(QObject *parent)
    : QObject(parent)
{
}

SessionDetailController::~SessionDetailController() = default;

void SessionDetailController::setServices(AppServices *services)
{
    if (_services == services)
        return;
    // The old friend service is let go before the pointer changes; otherwise its friendsChanged
    // would go on updating this page.
    if (_services)
        disconnect(&FriendRequestService::of(*_services), nullptr, this, nullptr);
    _services = services;
    if (_services) {
        // A friend made or removed on another screen shows here at once.
        connect(&FriendRequestService::of(*_services), &FriendRequestService::friendsChanged, this, [this] {
            // While a refresh is under way its own end applies the list and emits, so reacting
            // here too would signal a half-finished state. A closed page ignores the change.
            if (_open && _refreshes == 0 && _applyFriends())
                Q_EMIT friendStateChanged();
        });
    }
    Q_EMIT servicesChanged();
}

// Writes to _friendMap for a group and to _isFriend for a single partner, and leaves emitting
// friendStateChanged to the caller. It returns false when nothing was applied, so the caller can
// skip the signal.
bool SessionDetailController::_applyFriends()
{
    if (!_services)
        return false;
    const auto &friends = FriendRequestService::of(*_services);
    // A list never received says nothing: the state passed in stays.
    if (!friends.friendsKnown())
        return false;
    if (_item.isGroup) {
        for (const auto &person : _item.participants)
            _friendMap.insert(person.userId, friends.isFriend(person.userId));
    } else {
        _isFriend = friends.isFriend(_item.partner.userId);
    }
    return true;
}

// A key left out gives a default: an empty item, an empty room id, false or an empty map.
// Everything is stored before the two signals at the end, so bindings that read back see one
// consistent row.
void SessionDetailController::setArguments(const QVariantMap &arguments)
{
    _arguments = arguments;
    _item = arguments.value(u"item"_s).value<MatchHistoryItem>();
    _roomId = arguments.value(u"roomId"_s).toString();
    _isFriend = arguments.value(u"isFriend"_s).toBool();
    _isPending = arguments.value(u"isPending"_s).toBool();
    _friendMap = arguments.value(u"friendStatusMap"_s).toMap();
    _pendingMap = arguments.value(u"pendingStatusMap"_s).toMap();
    // The history is optional: a missing or different object casts to null and no connection is
    // made. With it, a sent request or a block here reaches the history through the signals.
    if (auto *history = qobject_cast<MatchHistoryController *>(arguments.value(u"history"_s).value<QObject *>())) {
        connect(this, &SessionDetailController::friendRequestSent, history, &MatchHistoryController::markPending);
        connect(this, &SessionDetailController::blocked, history, &MatchHistoryController::markBlocked);
    }
    Q_EMIT argumentsChanged();
    Q_EMIT friendStateChanged();
}

QString SessionDetailController::title() const
{
    if (_item.isGroup)
        return groupRoomTitle(_item.roomType);
    return _item.partner.username.value_or(u"Unknown"_s);
}

QString SessionDetailController::avatarUrl() const
{
    return _item.isGroup ? QString() : _item.partner.avatarUrl.value_or(QString());
}

QString SessionDetailController::summaryLine() const
{
    // One is added to the length of the participant list, so three listed participants read "4
    // participants". For a single partner the plural starts at two: "1 conversation", "2
    // conversations".
    if (_item.isGroup)
        return QString::number(_item.participants.size() + 1) + u" participants · "_s + _item.durationString();
    return QString::number(_item.matchCount) + u" conversation"_s + (_item.matchCount >= 2 ? u"s"_s : QString())
           + u" · "_s + _item.durationString();
}

QString SessionDetailController::dateLine() const
{
    const auto date = formatDate(_item.startTime);
    return _item.isGroup ? date : u"Last active: "_s + date;
}

QString SessionDetailController::formatDate(const QDateTime &time)
{
    // The names are a fixed English list, so the text does not follow the system's locale.
    static const QStringList months{u"Jan"_s, u"Feb"_s, u"Mar"_s, u"Apr"_s, u"May"_s, u"Jun"_s,
                                    u"Jul"_s, u"Aug"_s, u"Sep"_s, u"Oct"_s, u"Nov"_s, u"Dec"_s};
    // An invalid time has month 0, which would index the list at -1, so it ends here with an empty
    // text.
    if (!time.isValid())
        return {};
    // The day where the person is, as the times beside it are.
    const QDate day = time.toLocalTime().date();
    return months.at(day.month() - 1) + u' ' + QString::number(day.day());
}

QString SessionDetailController::_stateOf(bool isFriend, bool isPending)
{
    // Friendship wins over a pending request, so a leftover pending flag does not hide that the
    // two are friends.
    if (isFriend)
        return u"friend"_s;
    return isPending ? u"pending"_s : u"none"_s;
}

QString SessionDetailController::friendState() const
{
    return _stateOf(_isFriend, _isPending);
}

QVariantList SessionDetailController::participants() const
{
    QVariantList rows;
    if (!_item.isGroup)
        return rows;
    for (const auto &person : _item.participants) {
        // A participant missing from both maps reads as false in each and shows "none".
        rows.append(QVariantMap{{u"userId"_s, person.userId},
                                {u"name"_s, person.username.value_or(u"Unknown"_s)},
                                {u"avatarUrl"_s, person.avatarUrl.value_or(QString())},
                                {u"state"_s, _stateOf(_friendMap.value(person.userId).toBool(),
                                                      _pendingMap.value(person.userId).toBool())}});
    }
    return rows;
}

// Looks for the room named in the arguments and falls back to the item's latest room when no id
// matches. The result refers into _item, so it must not be kept beyond the next setArguments().
const VideoRoom &SessionDetailController::shownRoom() const
{
    for (const auto &room : _item.rooms) {
        if (room.roomId == _roomId)
            return room;
    }
    return _item.latestRoom;
}

QVariantMap SessionDetailController::room() const
{
    return shownRoom().toJson().toVariantMap();
}

QString SessionDetailController::blockQuestion() const
{
    return u"Block "_s + _item.partner.username.value_or(u"this user"_s)
           + u"?\n\nYou will no longer be matched with this person."_s;
}

void SessionDetailController::_setBusy(bool busy)
{
    // The signal goes out on a real change only, so setting the same state twice is harmless.
    if (_busy == busy)
        return;
    _busy = busy;
    Q_EMIT busyChanged();
}

void SessionDetailController::open()
{
    // A second open() does nothing until close() has reset the flag, which keeps the screen view
    // and the refresh from running twice. Without services the flag stays down, so a later call
    // can still open the page.
    if (_open || !_services)
        return;
    _open = true;
    _services->productAnalytics().trackScreen(u"session_detail"_s,
                                              {{u"partner_id"_s, _item.partner.userId},
                                               {u"room_id"_s, _roomId},
                                               {u"match_count"_s, _item.matchCount},
                                               {u"is_friend"_s, _isFriend},
                                               {u"is_group"_s, _item.isGroup},
                                               {u"participant_count"_s, int(_item.participants.size())}});
    detach(refreshFriendStatus(), lcSessionDetail());
}

void SessionDetailController::close()
{
    // A refresh still waiting for its lists sees this flag and ends without applying them;
    // friendsChanged is ignored from here on as well.
    _open = false;
}

void SessionDetailController::selectTab(int index)
{
    // There are just two tabs, 0 for the conversation and 1 for the clips. Another index, or the
    // tab already shown, leaves everything as it is and is not tracked.
    if (index < 0 || index > 1 || index == _currentTab)
        return;
    _currentTab = index;
    if (_services) {
        _services->productAnalytics().track(
            u"session_detail_tab_open"_s,
            {{u"tab"_s, index != 0 ? u"clips"_s : u"conversation"_s}, {u"room_id"_s, _roomId}});
    }
    // Set before the signal because clipsTabVisited notifies through currentTabChanged too. It
    // stays true when the person goes back to the first tab.
    if (index == 1)
        _clipsTabVisited = true;
    Q_EMIT currentTabChanged();
}

// Fetches the friend list and then the pending requests, and applies both in one go with a single
// friendStateChanged. _refreshes is a count rather than a flag, since a page closed and opened
// again can have two refreshes running.
QCoro::Task<> SessionDetailController::refreshFriendStatus()
{
    QPointer<SessionDetailController> self(this);
    // Arguments are bound before the wait: a temporary in the awaited
    // expression itself is not safe with this compiler.
    // The refresh tells its outcome once, when both lists are in.
    ++_refreshes;
    auto friendsTask = FriendRequestService::of(*_services).getFriends();
    const auto friends = co_await std::move(friendsTask);
    // After a wait the controller may have been destroyed, so self is tested before a member is
    // touched.
    if (!self)
        co_return;
    // Nobody signed in: the second list is not asked for and the state passed in stays. The count
    // must still be given back, or friendsChanged would be ignored from then on.
    if (friends.reason() == ApiError::Reason::SignedOut) {
        --_refreshes;
        co_return;
    }
    auto pendingTask = FriendRequestService::of(*_services).getPendingRequests();
    const auto pending = co_await std::move(pendingTask);
    if (!self)
        co_return;
    // Lowered before the test for a closed page, so leaving early there does not keep the count
    // raised.
    --_refreshes;
    if (!_open)
        co_return;
    // A list that failed says nothing: the state passed in stays rather
    // than offering a request to someone already a friend or asked.
    if (friends.isSuccess() && friends.data())
        _applyFriends();
    // The reply's data is dereferenced only when this is true, and only then are pending states
    // overwritten.
    const bool pendingKnown = pending.isSuccess() && pending.data();
    const auto pendingIds = pendingKnown ? pendingIdSet(*pending.data()) : QSet<QString>();
    // A request sent from here while the lists were on their way stays
    // pending: an older list does not take it back.
    const auto isPending = [&](const QString &id) { return pendingIds.contains(id) || _requested.contains(id); };
    // A known list can clear a state as well as set it: a participant marked pending in the
    // arguments, but neither in the list nor in _requested, becomes false.
    if (pendingKnown) {
        if (_item.isGroup) {
            for (const auto &person : _item.participants)
                _pendingMap.insert(person.userId, isPending(person.userId));
        } else {
            _isPending = isPending(_item.partner.userId);
        }
    }
    Q_EMIT friendStateChanged();
}

void SessionDetailController::sendFriendRequest(const QString &userId)
{
    // One request at a time: taps that come while busy is set are dropped, not queued.
    if (!_services || _busy)
        return;
    // For a single partner the given id is not looked at. In a group it has to match a listed
    // participant, otherwise nothing is sent.
    auto person = _item.partner;
    if (_item.isGroup) {
        const auto found = std::find_if(_item.participants.cbegin(), _item.participants.cend(),
                                        [&](const VideoParticipant &p) { return p.userId == userId; });
        if (found == _item.participants.cend())
            return;
        person = *found;
    }
    detach(sendFriendRequestTo(person), lcSessionDetail());
}

// The participant is taken by value because the caller's copy is gone by the time the response
// arrives, while the id and name are still needed.
QCoro::Task<> SessionDetailController::sendFriendRequestTo(VideoParticipant person)
{
    QPointer<SessionDetailController> self(this);
    auto &analytics = _services->productAnalytics();
    analytics.track(u"session_detail_friend_request_tap"_s, {{u"partner_id"_s, person.userId},
                                                             {u"partner_name"_s, person.username.value_or(QString())},
                                                             {u"is_group"_s, _item.isGroup}});
    _setBusy(true);
    auto responseTask = FriendRequestService::of(*_services).sendRequest(person.userId, std::nullopt, std::nullopt);
    const auto response = co_await std::move(responseTask);
    if (!self)
        co_return;
    // Lowered before the outcome is examined, so each of the returns below leaves the page usable.
    _setBusy(false);
    if (response.reason() == ApiError::Reason::SignedOut) {
        Q_EMIT notice(u"Please log in to send friend requests"_s, u"error"_s);
        co_return;
    }
    if (response.isSuccess()) {
        // Remembered apart from the pending state, so that a refresh with an older list still
        // counts this person as pending.
        _requested.insert(person.userId);
        if (_item.isGroup)
            _pendingMap.insert(person.userId, true);
        else
            _isPending = true;
        // The pending state is already set when the signals go out, so a listener that reads it
        // back gets the new value. friendRequestSent is what marks the person pending in the match
        // history.
        Q_EMIT friendStateChanged();
        Q_EMIT friendRequestSent(person.userId);
        analytics.track(u"session_detail_friend_request_sent"_s,
                        {{u"partner_id"_s, person.userId}, {u"is_group"_s, _item.isGroup}});
        Q_EMIT notice(u"Friend request sent to "_s + person.username.value_or(u"user"_s) + u'!', u"success"_s);
        co_return;
    }
    analytics.track(u"session_detail_friend_request_failed"_s,
                    {{u"partner_id"_s, person.userId}, {u"reason"_s, u"error"_s}});
    // The service's own message is preferred; the fixed text stands in when it is missing or
    // empty.
    const auto text = response.errorMessage().value_or(QString());
    Q_EMIT notice(text.isEmpty() ? u"Failed to send friend request"_s : text, u"error"_s);
}

void SessionDetailController::blockPartner()
{
    // Blocking applies to a single partner only; in a group the call has no effect.
    if (_services && !_busy && !_item.isGroup)
        detach(block(), lcSessionDetail());
}

QCoro::Task<> SessionDetailController::block()
{
    QPointer<SessionDetailController> self(this);
    // Read before the first wait, so the tracking, the request and the blocked signal all name the
    // same person.
    const auto partnerId = _item.partner.userId;
    _services->productAnalytics().track(u"session_detail_user_blocked"_s, {{u"blocked_user_id"_s, partnerId}});
    auto userIdTask = _services->preferences().getUserId();
    const auto userId = co_await std::move(userIdTask);
    if (!self)
        co_return;
    // Without a stored user id no request is made. The busy state is not raised yet, so this path
    // has nothing to lower.
    if (!userId || userId->isEmpty()) {
        Q_EMIT notice(u"Please log in to block users"_s, u"error"_s);
        co_return;
    }
    _setBusy(true);
    // The service object is a local of the coroutine and so lives until the response has arrived.
    UserApiService users;
    auto responseTask = users.blockUser(partnerId, *userId);
    const auto response = co_await std::move(responseTask);
    if (!self)
        co_return;
    _setBusy(false);
    // An empty result is told apart from a failed response: it leads to the log-in notice, while a
    // failure shows its message.
    if (!response) {
        Q_EMIT notice(u"Please log in to block users"_s, u"error"_s);
        co_return;
    }
    if (response->isSuccess()) {
        // The history hears of the block before the page is asked to close, so the row is dealt
        // with by the time the person is back there.
        Q_EMIT blocked(partnerId);
        Q_EMIT notice(_item.partner.username.value_or(u"User"_s) + u" has been blocked"_s, u"brand"_s);
        Q_EMIT closeRequested();
        co_return;
    }
    const auto text = response->errorMessage().value_or(QString());
    Q_EMIT notice(text.isEmpty() ? u"Failed to block user"_s : text, u"error"_s);
}

void SessionDetailController::attachReportDialog(ReportUserDialogController *dialog)
{
    if (!dialog)
        return;
    // The lambda holds a guarded pointer because the dialog may be destroyed while a report is
    // still being sent. The connection itself ends with either the dialog or this controller.
    QPointer<ReportUserDialogController> guarded(dialog);
    connect(dialog, &ReportUserDialogController::submitRequested, this,
            [this, guarded](ReportType type, const QString &description) {
                detach(submitReport(type, description, guarded), lcSessionDetail());
            });
}

// The description is copied into the coroutine, as the signal's reference does not last beyond the
// emit.
QCoro::Task<> SessionDetailController::submitReport(ReportType type, QString description,
                                                    QPointer<ReportUserDialogController> dialog)
{
    QPointer<SessionDetailController> self(this);
    const auto partnerId = _item.partner.userId;
    _services->productAnalytics().track(u"session_detail_user_reported"_s,
                                        {{u"reported_user_id"_s, partnerId}, {u"report_type"_s, reportTypeText(type)}});
    // Tells the dialog that the submission is over, or does nothing if the dialog is gone by then.
    const auto finish = [dialog] {
        if (dialog)
            dialog->finishSubmission();
    };
    _setBusy(true);
    // A general report: no room, context or session is named.
    SafetyApi safety;
    UserReport report;
    report.reportedUserId = partnerId;
    report.reportType = type;
    report.description = description;
    auto responseTask = safety.reportUserSignedIn(report);
    const auto response = co_await std::move(responseTask);
    if (!self)
        co_return;
    _setBusy(false);
    // Runs for success and failure alike, before the outcome is examined, so the dialog is not
    // left waiting on the early returns.
    finish();
    if (response.reason() == ApiError::Reason::SignedOut) {
        Q_EMIT notice(u"Please log in to report users"_s, u"error"_s);
        co_return;
    }
    if (response.isSuccess()) {
        Q_EMIT notice(u"Report submitted. Thank you for keeping our community safe."_s, u"success"_s);
        co_return;
    }
    const auto text = response.errorMessage().value_or(QString());
    Q_EMIT notice(text.isEmpty() ? u"Failed to submit report"_s : text, u"error"_s);
}

} // namespace tovana
