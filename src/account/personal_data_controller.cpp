/*
 * Loads, changes and deletes the person's account data for one screen. The entry points detach
 * coroutines, which wait on the preferences, the backend or the identity client and report back
 * through signals and toasts. A wait can outlast the controller, so the coroutines hold a QPointer
 * to it and test that before touching members again. The updating and deleting flags do double
 * duty: they notify the page and turn away a second request while one is running.
 */
#include "personal_data_controller.h"

#include "foundation/network_failure.h"
#include "foundation/preferences.h"
#include "foundation/toast_hub.h"
#include "foundation/user_api_service.h"
#include "platform/detach.h"
#include "platform/identity_client.h"
#include "shell/app_navigator.h"

#include <QJsonObject>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPersonalData, "tovana.account.personaldata")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
const auto kNameUpdateFailed = u"Failed to update name. Please try again."_s;
const auto kNameUpdated = u"Name updated successfully!"_s;

// Why the name was not saved, when the answer tells: no connection of this
// device, or a service that could not be reached.
QString nameFailureText(ApiError::Kind kind, bool offline)
{
    // Offline is tested first, so a connection failure on an offline device blames the device and
    // not the service.
    if (offline)
        return u"Couldn't update your name: this device is offline. Check your connection and try again."_s;
    if (kind == ApiError::Kind::Connection || kind == ApiError::Kind::Timeout)
        return u"Couldn't update your name: the service can't be reached. Please try again later."_s;
    return kNameUpdateFailed;
}
} // namespace

PersonalDataController::PersonalDataController(QObject *parent)
    : QObject(parent)
{
}

void PersonalDataController::setServices(AppServices *services)
{
    // Setting the same services again sends no signal.
    if (_services == services)
        return;
    _services = services;
    Q_EMIT servicesChanged();
}

void PersonalDataController::start()
{
    detach(loadUserName(), lcPersonalData());
}

QCoro::Task<> PersonalDataController::loadUserName()
{
    // The controller can be destroyed while the coroutine is suspended; this pointer then turns
    // null, where a plain use of members would reach freed memory.
    QPointer<PersonalDataController> self(this);
    if (!_services)
        co_return;
    try {
        auto &preferences = _services->preferences();
        const auto userId = co_await preferences.getUserId();
        // Without a user id there is no profile to ask for, and the names stay as they are.
        if (!self || !userId || userId->isEmpty())
            co_return;
        UserApiService client;
        auto reading = client.getUserProfile(*userId);
        const auto read = co_await std::move(reading);
        // An empty result ends the load here; the stored name is used only when an answer came
        // back that was unsuccessful or had no data.
        if (!self || !read)
            co_return;
        const auto &answer = *read;
        if (answer.isSuccess() && answer.data()) {
            const auto &record = *answer.data();
            // A key missing from the record gives an empty string, so both names are replaced even
            // by a partial record.
            _firstName = record.value(u"first_name"_s).toString();
            _lastName = record.value(u"last_name"_s).toString();
            Q_EMIT nameLoaded();
        } else {
            _loadNameFromPreferences();
        }
    } catch (const std::exception &error) {
        qCWarning(lcPersonalData).noquote() << u"Error loading user name: "_s + NetworkFailure::text(error);
    }
}

void PersonalDataController::_loadNameFromPreferences()
{
    const auto stored = _services->preferences().getName().value_or(QString());
    if (stored.isEmpty())
        return;
    // The first word becomes the first name and the rest the last name: "Ann Mary Lee" gives "Ann"
    // and "Mary Lee", while "Ann" alone leaves the last name empty.
    auto parts = stored.split(u' ');
    _firstName = parts.takeFirst();
    _lastName = parts.join(u' ');
    Q_EMIT nameLoaded();
}

void PersonalDataController::_setUpdating(bool updating)
{
    // The change signal goes out only on a real change, so setting false twice is harmless.
    if (_isUpdating == updating)
        return;
    _isUpdating = updating;
    Q_EMIT isUpdatingChanged();
}

void PersonalDataController::_setDeleting(bool deleting)
{
    if (_isDeleting == deleting)
        return;
    _isDeleting = deleting;
    Q_EMIT isDeletingChanged();
}

void PersonalDataController::updateName(const QString &firstName, const QString &lastName)
{
    // QCoro tasks run at once up to their first suspension, so a valid request has set the flag
    // before this method returns and a second tap stops here.
    if (_isUpdating)
        return;
    detach(updateUserName(firstName, lastName), lcPersonalData());
}

// The names are taken by value because the coroutine still needs them after the caller's strings
// may be gone.
QCoro::Task<> PersonalDataController::updateUserName(QString firstName, QString lastName)
{
    QPointer<PersonalDataController> self(this);
    if (!_services)
        co_return;
    auto &toasts = _services->toastHub();
    const auto first = firstName.trimmed();
    const auto last = lastName.trimmed();
    // Only the first name is required; an empty last name is sent as it is. This exit comes before
    // the flag is raised, so there is nothing to reset.
    if (first.isEmpty()) {
        toasts.showToast(u"First name cannot be empty"_s, ToastHub::Type::Warning);
        co_return;
    }
    _setUpdating(true);
    try {
        auto &preferences = _services->preferences();
        const auto userId = co_await preferences.getUserId();
        // The references to the toasts and preferences were taken before the wait, so they may be
        // used only while the services still exist.
        if (self && self->_services && userId && !userId->isEmpty()) {
            UserApiService client;
            auto sending = client.updateUserProfile({{u"first_name"_s, first}, {u"last_name"_s, last}}, *userId);
            const auto answer = co_await std::move(sending);
            // Without a stored token nothing was sent and nothing is said.
            // The page's root can end meanwhile, and its stores and notices with it.
            if (self && self->_services && answer) {
                if (answer->isSuccess()) {
                    // The local copy follows the backend: it is written only after a successful
                    // answer, so a refused update leaves the stored name alone.
                    preferences.saveName(first + u' ' + last);
                    toasts.showToast(kNameUpdated, ToastHub::Type::Success);
                    toasts.showSnackBar(kNameUpdated, ToastHub::Type::Success);
                } else {
                    toasts.showToast(nameFailureText(answer->failureKind(), answer->offline()), ToastHub::Type::Error);
                }
            }
        }
    } catch (const std::exception &error) {
        // A call that raised did not update anything we know of: nothing is stored.
        qCWarning(lcPersonalData).noquote() << u"Error updating name: "_s + NetworkFailure::text(error);
        if (self && self->_services)
            toasts.showToast(kNameUpdateFailed, ToastHub::Type::Error);
    }
    // Success, refusal and exception all arrive here; a flag left raised would block further
    // updates.
    if (self)
        _setUpdating(false);
}

void PersonalDataController::deleteAccount()
{
    if (_isDeleting)
        return;
    detach(deleteUserAccount(), lcPersonalData());
}

QCoro::Task<> PersonalDataController::deleteUserAccount()
{
    QPointer<PersonalDataController> self(this);
    if (!_services)
        co_return;
    // Held past this screen: the wipe has to finish even when the page goes.
    QPointer<AppServices> services(_services);
    _setDeleting(true);
    try {
        // The identity is deleted before anything local, so a failure leaves the local data in
        // place and the person can try again.
        co_await services->identityClient().deleteUser();
    } catch (const std::exception &error) {
        // An AuthException brings its own message for the person; other errors are put into words
        // by NetworkFailure.
        const auto *auth = dynamic_cast<const AuthException *>(&error);
        const auto message = auth ? auth->message() : NetworkFailure::text(error);
        qCWarning(lcPersonalData).noquote() << u"Account deletion failed: "_s + message;
        if (self) {
            _setDeleting(false);
            if (services)
                services->toastHub().showToast(message, ToastHub::Type::Error);
        }
        co_return;
    }
    // The account is gone; nothing about the person stays on this machine.
    try {
        if (services)
            co_await services->preferences().clearPersonData();
    } catch (const std::exception &error) {
        qCWarning(lcPersonalData).noquote()
            << u"Clearing local data after deletion failed: "_s + NetworkFailure::text(error);
    }
    // This comes before the navigation, which may remove the page; from there on only the services
    // are used.
    if (self)
        _setDeleting(false);
    if (services && services->navigator())
        services->navigator()->pushAndRemoveUntil(u"UnifiedAuthScreen"_s);
    // The toasts outlive the routes: the sign-in screen shows why it is back.
    if (services)
        services->toastHub().showToast(u"Your account has been deleted"_s, ToastHub::Type::Success);
}

} // namespace tovana
