/*
 * Keeps a list of contact maps and shows it filtered and sorted, with actions addressed by row
 * number. rows() is rebuilt from the list and the query at each call, and an action resolves its
 * row through _rowAt() against such a fresh build, so the number must come from the current state.
 * Changes go into the underlying list, never into the built rows, and the one changed signal makes
 * the view read them again. Remove and block copy the contact before they wait on the network,
 * because row numbers can shift meanwhile, and drop the record by id after success. The actions
 * need services to be set.
 */
#include "contacts_management_controller.h"

#include "directcall/call_service.h"

#include "foundation/mixpanel_analytics_service.h"
#include "foundation/preferences.h"
#include "foundation/toast_hub.h"
#include "foundation/user_api_service.h"
#include "friends/friend_request_service.h"
#include "platform/detach.h"
#include "shell/app_navigator.h"

#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcContactsManagement, "tovana.friends.contacts")

using namespace Qt::StringLiterals;

namespace tovana {

ContactsManagementController::ContactsManagementController(QObject *parent)
    : QObject(parent)
{
}

void ContactsManagementController::setServices(AppServices *services)
{
    _services = services;
    Q_EMIT changed();
}

void ContactsManagementController::setContacts(const QVariantList &contacts)
{
    _contacts = contacts;
    Q_EMIT changed();
}

void ContactsManagementController::componentComplete()
{
    // Tracked once, with the size of the whole list and not of a filtered one.
    if (_opened || !_services)
        return;
    _opened = true;
    _services->productAnalytics().track(u"contacts_management_opened"_s, {{u"total_contacts"_s, _contacts.size()}});
}

// "id" comes first and "user_id" stands in when it is missing or empty: {"id": "", "user_id":
// "u3"} gives "u3". With neither the result is empty, which remove() and block() refuse.
QString ContactsManagementController::contactId(const QVariantMap &contact)
{
    const auto id = contact.value(u"id"_s).toString();
    return id.isEmpty() ? contact.value(u"user_id"_s).toString() : id;
}

QVariantList ContactsManagementController::rows() const
{
    QList<QVariantMap> shown;
    for (const auto &value : _contacts) {
        auto contact = value.toMap();
        // The query is already lower case, so only the fields are lowered here. A match anywhere
        // in the name or the bio is enough: "ann" finds "Joanna".
        if (!_searchQuery.isEmpty() && !contact.value(u"name"_s).toString().toLower().contains(_searchQuery)
            && !contact.value(u"bio"_s).toString().toLower().contains(_searchQuery))
            continue;
        // The flag goes into a copy of the record, so _contacts never receives it from here.
        contact.insert(u"hasId"_s, !contactId(contact).isEmpty());
        shown.append(contact);
    }
    // Plain character-code order: "Zoe" before "bea".
    std::stable_sort(shown.begin(), shown.end(), [](const QVariantMap &a, const QVariantMap &b) {
        // The sort is stable, so contacts with equal names keep their order from _contacts.
        return a.value(u"name"_s).toString() < b.value(u"name"_s).toString();
    });
    return {shown.cbegin(), shown.cend()};
}

QString ContactsManagementController::countText() const
{
    // Counts the rows left after the search: 10 contacts of which 3 match give "3 contacts". This
    // builds the full row list just to count it.
    return QString::number(rows().size()) + u" contacts"_s;
}

QString ContactsManagementController::emptyText() const
{
    return _searchQuery.isEmpty() ? u"No contacts yet"_s : u"No contacts found"_s;
}

void ContactsManagementController::setSearchText(const QString &text)
{
    // The query is stored in lower case for the comparison in rows(), so searchQuery reads back
    // "ann" after "Ann" was typed.
    _searchQuery = text.toLower();
    Q_EMIT changed();
}

QVariantMap ContactsManagementController::_rowAt(int row) const
{
    const auto shown = rows();
    // A row outside the list gives an empty map, which the actions take as nothing to do. This
    // covers a stale number after the list got shorter.
    if (row < 0 || row >= shown.size())
        return {};
    auto contact = shown.at(row).toMap();
    // Takes off what rows() added, so the map equals the stored record again. toggleFavorite()
    // depends on that equality to find it.
    contact.remove(u"hasId"_s);
    return contact;
}

void ContactsManagementController::_track(const QString &action, const QVariantMap &contact)
{
    _services->productAnalytics().track(u"contact_action_selected"_s,
                                        {{u"action"_s, action}, {u"contact_name"_s, contact.value(u"name"_s)}});
}

void ContactsManagementController::openChat(int row)
{
    const auto contact = _rowAt(row);
    if (contact.isEmpty())
        return;
    _services->productAnalytics().track(u"contact_tapped_in_management"_s,
                                        {{u"contact_name"_s, contact.value(u"name"_s)}});
    // The page closes with the contact as its result; opening the chat is left to whoever receives
    // it.
    if (auto *navigator = _services->navigator())
        navigator->popWithResult(QVariantMap{{u"action"_s, u"open_chat"_s}, {u"contact"_s, contact}});
}

void ContactsManagementController::toggleFavorite(int row)
{
    const auto contact = _rowAt(row);
    if (contact.isEmpty())
        return;
    // A record without the key reads as not favourite, so its first toggle sets true.
    const bool favorite = !contact.value(u"isFavorite"_s).toBool();
    _track(favorite ? u"favorite"_s : u"unfavorite"_s, contact);
    // The record is found by identity: the same id, or the same map.
    for (auto &value : _contacts) {
        auto map = value.toMap();
        // The maps are compared by their whole content, and the loop stops at the first equal
        // record.
        if (map == contact) {
            map.insert(u"isFavorite"_s, favorite);
            // toMap() returned a copy, so the changed map has to be written back or the list would
            // keep the old star.
            value = map;
            break;
        }
    }
    _services->toastHub().showSnackBar(contact.value(u"name"_s).toString()
                                       + (favorite ? u" added to favorites"_s : u" removed from favorites"_s));
    Q_EMIT changed();
}

void ContactsManagementController::videoCall(int row)
{
    const auto contact = _rowAt(row);
    if (contact.isEmpty() || contactId(contact).isEmpty())
        return;
    _track(u"video"_s, contact);
    _services->toastHub().showSnackBar(u"Starting video call with "_s + contact.value(u"name"_s).toString() + u"..."_s);
    // As from the contact profile: the person by "user_id", the call
    // message into the channel the map names.
    const auto userId = contact.value(u"user_id"_s).toString();
    auto *calls = _services->callService();
    if (!calls || userId.isEmpty())
        return;
    auto channelId = contact.value(u"channel_arn"_s).toString();
    if (channelId.isEmpty())
        channelId = contact.value(u"id"_s).toString();
    // The person is named by "user_id" alone, while the channel is "channel_arn" or else "id";
    // with neither, the channel argument is empty.
    detach(calls->initiateCall(contact.value(u"avatar"_s).toString(), contact.value(u"name"_s).toString(), userId,
                               channelId, CallApiService::kVideo),
           lcContactsManagement());
}

void ContactsManagementController::addContact()
{
    _services->productAnalytics().track(u"add_contact_tapped"_s);
    _services->toastHub().showSnackBar(u"Add contact coming soon..."_s);
}

void ContactsManagementController::_drop(const QString &id)
{
    // Removes all records with this id, not just the row that was clicked. The id must not be
    // empty, since an empty one would match all the records without an id; both callers see to
    // that beforehand.
    _contacts.removeIf([&](const QVariant &value) { return contactId(value.toMap()) == id; });
    Q_EMIT changed();
}

void ContactsManagementController::remove(int row)
{
    const auto contact = _rowAt(row);
    // One removal runs at a time, and a second is ignored until the first is answered. The other
    // row actions do not look at this flag.
    if (contact.isEmpty() || _removing)
        return;
    // Tracked before the id is checked, so a choice that is then refused is counted too.
    _track(u"remove"_s, contact);
    if (contactId(contact).isEmpty()) {
        _services->toastHub().showSnackBar(u"Cannot remove: Invalid contact ID"_s, ToastHub::Type::Error);
        return;
    }
    detach(_remove(contact), lcContactsManagement());
}

// The contact is passed by value, so its id and name stay usable after the wait even if the list
// or the search has changed.
QCoro::Task<> ContactsManagementController::_remove(QVariantMap contact)
{
    QPointer<ContactsManagementController> self(this);
    const auto id = contactId(contact);
    const auto name = contact.value(u"name"_s).toString();
    _removing = true;
    Q_EMIT changed();
    // Failures are collected here instead of returning early, so that all outcomes reach the reset
    // of _removing at the end. An early return after the wait would leave further removals
    // blocked.
    QString failure;
    const auto response = co_await FriendRequestService::of(*_services).removeFriend(id);
    if (!self)
        co_return;
    if (response.reason() == ApiError::Reason::SignedOut) {
        failure = u"Not authenticated"_s;
    } else {
        // A success whose data is false or absent counts as a failure, and the record stays in the
        // list.
        if (response.isSuccess() && response.data().value_or(false)) {
            // _drop() emits changed while _removing is still true; the emit at the end then
            // reports the flag.
            _drop(id);
            _services->toastHub().showSnackBar(name + u" has been removed from your friends"_s,
                                               ToastHub::Type::Success);
            _services->productAnalytics().track(u"friend_removed"_s,
                                                {{u"contact_id"_s, id}, {u"contact_name"_s, name}});
        } else {
            failure = response.errorMessage().value_or(u"Failed to remove friend"_s);
        }
    }
    if (!failure.isEmpty())
        _services->toastHub().showSnackBar(u"Failed to remove friend: "_s + failure, ToastHub::Type::Error);
    _removing = false;
    Q_EMIT changed();
}

void ContactsManagementController::block(int row)
{
    const auto contact = _rowAt(row);
    if (contact.isEmpty() || contactId(contact).isEmpty())
        return;
    _track(u"block"_s, contact);
    detach(_block(contact), lcContactsManagement());
}

QCoro::Task<> ContactsManagementController::_block(QVariantMap contact)
{
    QPointer<ContactsManagementController> self(this);
    const auto id = contactId(contact);
    const auto name = contact.value(u"name"_s).toString();
    auto &preferences = _services->preferences();
    const auto own = co_await preferences.getUserId();
    if (!self)
        co_return;
    // The lambda captures by reference, which works across the later wait because name is kept in
    // the coroutine's frame. It must not run after the controller is gone, hence the self tests
    // before its calls.
    const auto notAuthenticated = [&] {
        _services->toastHub().showSnackBar(u"Failed to block "_s + name + u": Not authenticated"_s,
                                           ToastHub::Type::Error);
    };
    if (!own) {
        notAuthenticated();
        co_return;
    }
    UserApiService users;
    const auto response = co_await users.blockUser(id, *own);
    if (!self)
        co_return;
    // An empty response is reported in the same words as a missing own id, and it must be caught
    // before the response is dereferenced below.
    if (!response) {
        notAuthenticated();
        co_return;
    }
    if (!response->isSuccess()) {
        _services->toastHub().showSnackBar(u"Failed to block "_s + name + u": "_s
                                               + response->errorMessage().value_or(u"Please try again"_s),
                                           ToastHub::Type::Error);
        co_return;
    }
    // The record goes only after the backend accepted the block. It is found by id, because the
    // row number may no longer fit after two waits.
    _drop(id);
    _services->toastHub().showSnackBar(name + u" has been blocked"_s);
}

} // namespace tovana
