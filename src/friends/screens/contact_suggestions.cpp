/*
 * Turns the device's contact book into a list of people to befriend. load() asks the provider for
 * permission, reads the book, reduces it to unique normalised numbers, looks them up in one
 * request and stores the matches; suggestions() builds the view's rows from those matches and the
 * set of ids already asked. The single changed signal covers the rows and the state flags, so the
 * fields are set before it is emitted. The provider sits behind a QPointer and can be swapped, so
 * a coroutine keeps its own pointer to the one it started with.
 */
#include "contact_suggestions.h"

#include "friends_rules.h"

#include "foundation/app_services.h"
#include "foundation/mixpanel_analytics_service.h"
#include "foundation/preferences.h"
#include "foundation/profile_image_service.h"
#include "foundation/toast_hub.h"
#include "foundation/user_api_service.h"
#include "friends/friend_request_service.h"
#include "platform/detach.h"
#include "platform/device_contacts_provider.h"

#include <QHash>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcContactSuggestions, "tovana.friends.suggestions")

using namespace Qt::StringLiterals;

namespace tovana {

ContactSuggestions::ContactSuggestions(AppServices &services, QObject *parent)
    : QObject(parent)
    , _services(services)
{
    // The default provider is a QObject child of this object and is deleted with it. Going through
    // setProvider() also connects its file request.
    setProvider(_ownProvider = new VCardContactsProvider(this));
}

ContactSuggestions::~ContactSuggestions() = default;

void ContactSuggestions::setProvider(DeviceContactsProvider *provider)
{
    // Without this a replaced provider could still make the view open its file picker. The old
    // provider is disconnected, not deleted.
    if (_provider)
        disconnect(_provider, nullptr, this, nullptr);
    _provider = provider;
    if (_provider)
        connect(_provider, &DeviceContactsProvider::fileRequested, this, &ContactSuggestions::fileRequested);
}

QVariantList ContactSuggestions::suggestions() const
{
    QVariantList rows;
    for (const auto &match : _matches) {
        const auto handle = match.value(u"handle"_s).toString();
        QString name = match.value(u"contact_name"_s).toString();
        // The name from the contact book wins when the match has one. Otherwise the two name parts
        // are joined and trimmed, so an empty first name and "Lee" give "Lee"; with both empty the
        // handle is shown.
        if (!match.contains(u"contact_name"_s)) {
            name = (match.value(u"first_name"_s).toString() + u' ' + match.value(u"last_name"_s).toString()).trimmed();
            if (name.isEmpty())
                name = handle;
        }
        const auto userId = match.value(u"user_id"_s).toString();
        rows.append(
            QVariantMap{{u"userId"_s, userId},
                        {u"name"_s, name},
                        {u"handle"_s, handle},
                        {u"avatar"_s, ProfileImageService::peerPicture(match.value(u"profile_picture"_s).toString())},
                        {u"initial"_s, FriendsRules::initialOf(name)},
                        {u"sent"_s, _sentIds.contains(userId)}});
    }
    return rows;
}

// Callers settle _matches first, so the view finds the rows and the flags in step when changed
// arrives.
void ContactSuggestions::_finish()
{
    _loading = false;
    _loaded = true;
    emit changed();
}

QCoro::Task<> ContactSuggestions::load(bool mayAsk)
{
    QPointer<ContactSuggestions> self(this);
    // setProvider() may run during a wait; this load then stays with the provider it asked for
    // permission.
    QPointer<DeviceContactsProvider> provider = _provider;
    if (!provider)
        co_return;
    const auto permission = co_await provider->requestPermission(mayAsk);
    if (!self || !provider)
        co_return;
    // Unavailable leaves the flags and rows as they were and emits nothing, unlike a refusal,
    // which counts as loaded.
    if (permission == ContactsPermission::Unavailable)
        co_return;
    if (permission == ContactsPermission::Denied) {
        _permissionDenied = true;
        _loaded = true;
        emit changed();
        co_return;
    }
    _loading = true;
    _permissionDenied = false;
    emit changed();
    const auto contacts = co_await provider->readAll();
    if (!self)
        co_return;
    // Each number once, in the order first met; a shared number keeps the
    // name of the contact read last.
    QStringList numbers;
    QHash<QString, QString> names;
    for (const auto &contact : contacts) {
        for (const auto &raw : contact.phoneNumbers) {
            const auto number = FriendsRules::normalizePhone(raw);
            // Text that normalises to nothing is left out of the lookup.
            if (number.isEmpty())
                continue;
            // This test must come before the insert below. The other way round each number would
            // already be known and the list would stay empty.
            if (!names.contains(number))
                numbers.append(number);
            names.insert(number, contact.displayName);
        }
    }
    // With no usable number the old matches are cleared and no request is sent.
    if (numbers.isEmpty()) {
        _matches.clear();
        _finish();
        co_return;
    }
    UserApiService users;
    const auto response = co_await users.lookupContactsByPhone(numbers);
    if (!self)
        co_return;
    // With no response object the earlier matches stay; a failed response or one without data,
    // handled next, clears them.
    if (!response) {
        _finish();
        co_return;
    }
    if (!response->isSuccess() || !response->data()) {
        _matches.clear();
        _finish();
        co_return;
    }
    _matches.clear();
    for (auto match : *response->data()) {
        const auto number = match.value(u"phone_number"_s).toString();
        // The names are keyed by the normalised number, so the book's name is attached only when
        // the backend returns the number in exactly that form. Otherwise suggestions() falls back
        // to the match's own name.
        if (names.contains(number))
            match.insert(u"contact_name"_s, names.value(number));
        _matches.append(match);
    }
    _finish();
    // "contacts_count" is the number of unique phone numbers: one contact with two different
    // numbers counts as 2.
    _services.productAnalytics().track(u"contacts_lookup_completed"_s, {{u"contacts_count"_s, int(numbers.size())},
                                                                        {u"matches_found"_s, int(_matches.size())}});
}

void ContactSuggestions::allow()
{
    detach(_allow(), lcContactSuggestions());
}

QCoro::Task<> ContactSuggestions::_allow()
{
    QPointer<ContactSuggestions> self(this);
    QPointer<DeviceContactsProvider> provider = _provider;
    if (!provider)
        co_return;
    const auto permission = co_await provider->requestPermission(true);
    if (!self)
        co_return;
    // load() goes through the permission step again before it reads the book. A refusal only
    // raises the flag here, and Unavailable changes nothing.
    if (permission == ContactsPermission::Granted) {
        co_await load(true);
    } else if (permission == ContactsPermission::Denied) {
        _permissionDenied = true;
        emit changed();
    }
}

void ContactSuggestions::sendRequest(const QString &userId)
{
    // An id enters _sentIds only after a success, so a request that failed can be sent again.
    if (userId.isEmpty() || _sentIds.contains(userId))
        return;
    detach(_send(userId), lcContactSuggestions());
}

QCoro::Task<> ContactSuggestions::_send(QString userId)
{
    QPointer<ContactSuggestions> self(this);
    // Tracked before the request, so the event counts attempts, including those the backend
    // refuses.
    _services.productAnalytics().track(u"friend_request_sent_via_contacts"_s, {{u"to_user_id"_s, userId}});
    const auto response = co_await FriendRequestService::of(_services).sendRequest(userId, std::nullopt,
                                                                                   u"contacts_import"_s);
    // The self test comes first, since the object may have been destroyed during the wait. A
    // signed-out answer shows no toast.
    if (!self || response.reason() == ApiError::Reason::SignedOut)
        co_return;
    if (response.isSuccess()) {
        _sentIds.insert(userId);
        emit changed();
        co_return;
    }
    const auto text = response.errorMessage().value_or(u"Failed to send request"_s);
    // The toast type depends on the wording of the message: text without this phrase is shown as
    // an error.
    _services.toastHub().showSnackBar(text, text.contains(u"friend requests this week"_s) ? ToastHub::Type::Warning
                                                                                          : ToastHub::Type::Error);
}

void ContactSuggestions::filePicked(const QUrl &file)
{
    if (auto *vcard = qobject_cast<VCardContactsProvider *>(_provider.data()))
        vcard->filePicked(file.isLocalFile() ? file.toLocalFile() : file.toString());
}

void ContactSuggestions::pickCancelled()
{
    if (auto *vcard = qobject_cast<VCardContactsProvider *>(_provider.data()))
        vcard->pickCancelled();
}

} // namespace tovana
