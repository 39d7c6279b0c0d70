/*
 * Runs the sheet's work as three detached coroutines: a friendship check, a friend request and the
 * opening of a conversation. start() begins the check, and its result decides which of the other
 * two may run: sendRequest() is refused while checking or once a tie is known, and sendMessage()
 * needs _isFriend. Each coroutine holds a QPointer to this object and tests it after a wait before
 * touching members again, because the sheet may be destroyed while a reply is outstanding.
 */
#include "user_profile_sheet_controller.h"

#include "friends_rules.h"

#include "foundation/mixpanel_analytics_service.h"
#include "foundation/preferences.h"
#include "friends/friend_request_service.h"
#include "messages/dm_service.h"
#include "platform/detach.h"
#include "shell/app_navigator.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcUserProfileSheet, "tovana.friends.profilesheet")

using namespace Qt::StringLiterals;

namespace tovana {

UserProfileSheetController::UserProfileSheetController(QObject *parent)
    : QObject(parent)
{
}

void UserProfileSheetController::setServices(AppServices *services)
{
    if (_services == services)
        return;
    _services = services;
    emit stateChanged();
}

QString UserProfileSheetController::initial() const
{
    return FriendsRules::initialOf(_displayName);
}

void UserProfileSheetController::componentComplete()
{
    start();
}

void UserProfileSheetController::start()
{
    // Without services this returns before _started is set, so a later call can still run the
    // check. Once it is set the check does not run again for this object, even if userId changes.
    if (_started || !_services)
        return;
    _started = true;
    detach(_check(), lcUserProfileSheet());
}

void UserProfileSheetController::_endCheck()
{
    _checking = false;
    emit stateChanged();
}

QCoro::Task<> UserProfileSheetController::_check()
{
    QPointer<UserProfileSheetController> self(this);
    // An empty id leaves nothing to ask, but _checking begins as true and must still be cleared.
    if (_userId.isEmpty()) {
        _endCheck();
        co_return;
    }
    auto &service = FriendRequestService::of(*_services);
    const auto friends = co_await service.getFriends();
    if (!self)
        co_return;
    if (friends.reason() == ApiError::Reason::SignedOut) {
        _endCheck();
        co_return;
    }
    // Any other failure of the friend list, or a list without this person, falls through to the
    // request status below.
    if (friends.isSuccess() && friends.data()) {
        for (const auto &info : friends.data()->friends) {
            if (info.userId == _userId) {
                _isFriend = true;
                _endCheck();
                co_return;
            }
        }
    }
    const auto status = co_await service.getRequestStatus(_userId);
    if (!self)
        co_return;
    // The reply's data can be absent, and the status inside it can be empty too, hence the double
    // dereference. A status other than these two leaves both flags false, so sendRequest() stays
    // allowed.
    if (status.isSuccess() && status.data() && status.data()->has_value()) {
        if (**status.data() == FriendRequestStatus::pending)
            _hasPending = true;
        else if (**status.data() == FriendRequestStatus::accepted)
            _isFriend = true;
    }
    _endCheck();
}

void UserProfileSheetController::sendRequest()
{
    if (_sending || _requestSent || _checking || _isFriend || _hasPending || !_services || _userId.isEmpty())
        return;
    // Set before the coroutine starts, so a second tap is turned away by the guard above.
    _sending = true;
    _error.clear();
    emit stateChanged();
    detach(_send(), lcUserProfileSheet());
}

QCoro::Task<> UserProfileSheetController::_send()
{
    QPointer<UserProfileSheetController> self(this);
    const auto response =
        co_await FriendRequestService::of(*_services).sendRequest(_userId, std::nullopt, u"handle_search"_s);
    if (!self)
        co_return;
    // Cleared before the outcomes are told apart, so a failed request can be tried again; only
    // success sets _requestSent, which blocks further ones.
    _sending = false;
    if (response.reason() == ApiError::Reason::SignedOut) {
        _error = u"An error occurred. Please try again."_s;
        emit stateChanged();
        co_return;
    }
    if (response.isSuccess()) {
        _requestSent = true;
        emit stateChanged();
        _services->productAnalytics().track(u"friend_request_sent_via_handle_search"_s,
                                            {{u"to_user_id"_s, _userId}, {u"handle"_s, _handle}});
        co_return;
    }
    _error = response.errorMessage().value_or(u"Failed to send friend request"_s);
    emit stateChanged();
}

void UserProfileSheetController::sendMessage()
{
    if (!_isFriend || _opening || !_services || _userId.isEmpty())
        return;
    _opening = true;
    detach(_message(), lcUserProfileSheet());
}

QCoro::Task<> UserProfileSheetController::_message()
{
    QPointer<UserProfileSheetController> self(this);
    auto *services = _services.data();
    // Copied before the wait, so the screen opens for the person who was tapped even if the bound
    // properties change meanwhile.
    const QString userId = _userId;
    const QString name = _displayName;
    const QString avatar = _profilePicture;
    std::optional<DMChannel> channel;
    const auto response = co_await DMService::instance().getOrCreateDirectChannel(userId);
    if (response.isSuccess() && response.data())
        channel = *response.data();
    if (!self)
        co_return;
    // The sheet closes and the chat opens even when no channel came back: the user id then stands
    // in as channelId, and channelArn is an invalid QVariant.
    _opening = false;
    emit closeRequested();
    if (auto *navigator = services->navigator()) {
        navigator->push(u"DmChatScreen"_s, {{u"channelId"_s, channel ? channel->channelId : userId},
                                            {u"contactName"_s, name},
                                            {u"contactAvatar"_s, avatar},
                                            {u"isOnline"_s, false},
                                            {u"channelArn"_s, channel ? QVariant(channel->channelArn) : QVariant()},
                                            {u"isGroup"_s, false},
                                            {u"otherUserId"_s, userId}});
    }
}

} // namespace tovana
