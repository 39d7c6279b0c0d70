/*
 * Serves one contact's profile out of a single QVariantMap: the getters look keys up in the map at
 * call time, so editing the map and emitting contactChanged is enough to refresh them. Message,
 * remove and block check the services and the busy flag, then detach a coroutine that sets the
 * flag around its network request. After a wait the coroutine tests a QPointer to the controller,
 * because the page may be gone when the answer arrives. A successful remove or block tracks, shows
 * a toast, emits its signal and pops the page, in that order.
 */
#include "contact_profile_controller.h"

#include "directcall/call_service.h"

#include "foundation/mixpanel_analytics_service.h"
#include "foundation/preferences.h"
#include "foundation/toast_hub.h"
#include "foundation/user_api_service.h"
#include "friends/friend_request_service.h"
#include "messages/dm_service.h"
#include "platform/detach.h"
#include "shell/app_navigator.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcContactProfile, "tovana.friends.contactprofile")

using namespace Qt::StringLiterals;

namespace tovana {

ContactProfileController::ContactProfileController(QObject *parent)
    : QObject(parent)
{
}

void ContactProfileController::setServices(AppServices *services)
{
    if (_services == services)
        return;
    _services = services;
    // busyChanged is also the notify signal of services and callsAvailable, so bindings to those
    // are read again here although _busy has not moved.
    emit busyChanged();
}

void ContactProfileController::setContact(const QVariantMap &contact)
{
    // Maps are compared by content, so writing back an equal map emits nothing.
    if (_contact == contact)
        return;
    _contact = contact;
    emit contactChanged();
}

QString ContactProfileController::name() const
{
    return _contact.value(u"name"_s).toString();
}

QString ContactProfileController::avatar() const
{
    return _contact.value(u"avatar"_s).toString();
}

QString ContactProfileController::bio() const
{
    return _contact.value(u"bio"_s).toString();
}

bool ContactProfileController::isFavorite() const
{
    return _contact.value(u"isFavorite"_s, false).toBool();
}

QString ContactProfileController::_userId() const
{
    return _contact.value(u"user_id"_s).toString();
}

bool ContactProfileController::hasUser() const
{
    // A missing "user_id" and an empty one both read as an empty string, and remove() and block()
    // then do nothing.
    return !_userId().isEmpty();
}

QString ContactProfileController::removeConfirmText() const
{
    return u"Are you sure you want to remove "_s + name() + u" from your contacts?"_s;
}

QString ContactProfileController::blockConfirmText() const
{
    return u"Are you sure you want to block "_s + name() + u"? They won't be able to message or call you."_s;
}

void ContactProfileController::componentComplete()
{
    // The QML engine calls this after the initial property values are set, so name() already has
    // its value. The flag limits the event to one per controller, and it stays unset while there
    // are no services.
    if (_opened || !_services)
        return;
    _opened = true;
    _services->productAnalytics().track(u"contact_profile_opened"_s, {{u"contact_name"_s, name()}});
}

void ContactProfileController::toggleFavorite()
{
    const bool favorite = !isFavorite();
    // The map is changed before the signals, so a binding that reads isFavorite during
    // contactChanged sees the new value. The star flips without services too; only the tracking
    // needs them.
    _contact.insert(u"isFavorite"_s, favorite);
    emit contactChanged();
    emit favoriteChanged(_userId(), favorite);
    if (_services)
        _services->productAnalytics().track(
            u"contact_favorite_toggled"_s,
            {{u"contact_name"_s, name()}, {u"is_favorite"_s, favorite}, {u"source"_s, u"profile_page"_s}});
}

void ContactProfileController::_setBusy(bool busy)
{
    if (_busy == busy)
        return;
    _busy = busy;
    emit busyChanged();
}

void ContactProfileController::message()
{
    if (!_services || _busy)
        return;
    _services->productAnalytics().track(u"chat_from_profile"_s, {{u"contact_name"_s, name()}});
    detach(_message(), lcContactProfile());
}

bool ContactProfileController::callsAvailable() const
{
    return _services && _services->callService();
}

void ContactProfileController::videoCall()
{
    // This tests the services pointer and the call service together, so both can be dereferenced
    // below.
    if (!callsAvailable())
        return;
    const auto userId = _userId();
    if (userId.isEmpty()) {
        _services->toastHub().showSnackBar(u"Cannot call this user"_s);
        return;
    }
    _services->productAnalytics().track(u"video_call_from_profile"_s, {{u"contact_name"_s, name()}});
    // The conversation the call message goes to: the channel's ARN, else
    // its id; none leaves no message.
    auto channelId = _contact.value(u"channel_arn"_s).toString();
    if (channelId.isEmpty())
        channelId = _contact.value(u"id"_s).toString();
    // The user id picks the person to ring and is not used as a channel: with neither
    // "channel_arn" nor "id" the channel argument is empty.
    detach(_services->callService()->initiateCall(avatar(), name(), userId, channelId, CallApiService::kVideo),
           lcContactProfile());
}

QCoro::Task<> ContactProfileController::_message()
{
    // The pointer must be taken before the first co_await. It turns null when the controller is
    // destroyed, and members may be used after a wait only once it has been tested.
    QPointer<ContactProfileController> self(this);
    _setBusy(true);
    const auto userId = _userId();
    std::optional<DMChannel> channel;
    if (!userId.isEmpty()) {
        // This is the coroutine's one wait. A contact without a user id skips it and goes straight
        // on to the keys in the map.
        const auto response = co_await DMService::instance().getOrCreateDirectChannel(userId);
        if (!self)
            co_return;
        // A failed lookup leaves channel empty and is not reported; the chat still opens, with an
        // id taken from the map.
        if (response.isSuccess() && response.data())
            channel = *response.data();
    }
    _setBusy(false);
    QString channelId;
    if (channel)
        channelId = channel->channelId;
    // The first non-empty value wins, and an id from the backend skips all three keys. With no
    // channel, "channel_arn" empty, "id" = "c7" and "user_id" = "u3", the result is "c7".
    for (const auto &key : {u"channel_arn"_s, u"id"_s, u"user_id"_s}) {
        if (channelId.isEmpty())
            channelId = _contact.value(key).toString();
    }
    if (auto *navigator = _services->navigator()) {
        // "channelArn" comes from the backend's channel alone. Without one it is an invalid
        // QVariant, even when "channelId" was filled from the map's "channel_arn".
        navigator->replace(u"DmChatScreen"_s, {{u"channelId"_s, channelId},
                                               {u"contactName"_s, name()},
                                               {u"contactAvatar"_s, avatar()},
                                               {u"isOnline"_s, _contact.value(u"isOnline"_s, false).toBool()},
                                               {u"channelArn"_s, channel ? QVariant(channel->channelArn) : QVariant()},
                                               {u"isGroup"_s, false},
                                               {u"otherUserId"_s, userId}});
    }
}

void ContactProfileController::remove()
{
    if (!_services || _busy || !hasUser())
        return;
    detach(_remove(_userId()), lcContactProfile());
}

// userId is taken by value so that it lives in the coroutine's frame. A reference could dangle
// after the first wait, and the copy stays the requested person even if setContact() runs
// meanwhile.
QCoro::Task<> ContactProfileController::_remove(QString userId)
{
    QPointer<ContactProfileController> self(this);
    _setBusy(true);
    const auto response = co_await FriendRequestService::of(*_services).removeFriend(userId);
    if (!self)
        co_return;
    _setBusy(false);
    // Being signed out ends without a toast or signal. Busy is already cleared, so the actions
    // work again.
    if (response.reason() == ApiError::Reason::SignedOut)
        co_return;
    // Only the backend's "success": true counts as removed.
    if (!response.isSuccess() || !response.data().value_or(false)) {
        // The fixed text is used when the response has no message of its own, which can include a
        // success whose data is false or absent.
        _services->toastHub().showSnackBar(response.errorMessage().value_or(u"Failed to remove contact"_s),
                                           ToastHub::Type::Error);
        co_return;
    }
    _services->productAnalytics().track(u"contact_removed"_s, {{u"contact_name"_s, name()}, {u"user_id"_s, userId}});
    _services->toastHub().showSnackBar(name() + u" has been removed"_s, ToastHub::Type::Info);
    // The signal goes out before back(), so directly connected receivers hear of the removal
    // before the page is popped.
    emit contactRemoved(userId);
    back();
}

void ContactProfileController::block()
{
    if (!_services || _busy || !hasUser())
        return;
    detach(_block(_userId()), lcContactProfile());
}

QCoro::Task<> ContactProfileController::_block(QString userId)
{
    QPointer<ContactProfileController> self(this);
    // blockUser() needs the person's own id as well. A missing or empty one ends here, before busy
    // is set and before a request is sent.
    const auto ownId = co_await _services->preferences().getUserId();
    if (!self || !ownId || ownId->isEmpty())
        co_return;
    _setBusy(true);
    // The service object is a local of the coroutine, so it stays alive across the wait below.
    UserApiService users;
    const auto response = co_await users.blockUser(userId, *ownId);
    if (!self)
        co_return;
    _setBusy(false);
    if (!response)
        co_return;
    // Success alone is enough here, whereas _remove() also wants true in the response data.
    if (!response->isSuccess()) {
        _services->toastHub().showSnackBar(response->errorMessage().value_or(u"Failed to block user"_s),
                                           ToastHub::Type::Error);
        co_return;
    }
    _services->productAnalytics().track(u"contact_blocked"_s, {{u"contact_name"_s, name()}, {u"user_id"_s, userId}});
    _services->toastHub().showSnackBar(name() + u" has been blocked"_s, ToastHub::Type::Info);
    emit contactBlocked(userId);
    back();
}

void ContactProfileController::back()
{
    if (auto *navigator = _services ? _services->navigator() : nullptr)
        navigator->pop();
}

} // namespace tovana
