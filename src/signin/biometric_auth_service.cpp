/*
 * Puts the platform's biometric check behind calls that answer false or an empty list when the
 * platform throws a std::exception, and joins it to two stored settings. The login path reads the
 * enabled flag, lists the kinds for the prompt, runs the check and reads the saved address last.
 * The check repeats the device support test itself, so it can also be called on its own. Attempts
 * and their outcomes go to analytics, other failures only to the log.
 */
#include "biometric_auth_service.h"

#include "platform/service_parts.h"
#include "signin_logging.h"

#include "foundation/mixpanel_analytics_service.h"
#include "platform/key_value_store.h"

#include <memory>

using namespace Qt::StringLiterals;

namespace tovana {

BiometricAuthService &BiometricAuthService::instance()
{
    // Built with new inside a member's lambda because the constructor is private and
    // std::make_unique could not reach it.
    return ServiceParts::current().get<BiometricAuthService>(
        [] { return std::unique_ptr<BiometricAuthService>(new BiometricAuthService()); });
}

void BiometricAuthService::resetForTesting()
{
    ServiceParts::current().set(std::shared_ptr<BiometricAuthService>(new BiometricAuthService()));
}

QCoro::Task<bool> BiometricAuthService::isDeviceSupported()
{
    try {
        auto &platform = BiometricAuthenticator::instance();
        auto supportedTask = platform.isDeviceSupported();
        const bool supported = co_await std::move(supportedTask);
        // Both answers have to be true; the second question is not asked when the first is
        // refused.
        if (!supported)
            co_return false;
        auto canCheckTask = platform.canCheckBiometrics();
        const bool canCheck = co_await std::move(canCheckTask);
        co_return canCheck;
    } catch (const std::exception &error) {
        qCDebug(lcSignIn).noquote() << u"[BiometricAuthService] Support check failed: "_s
                                           + QString::fromUtf8(error.what());
        co_return false;
    }
}

bool BiometricAuthService::isBiometricEnabled() const
{
    // A setting that was never written counts as off.
    return KeyValueStore::instance().getBool(kEnabledKey).value_or(false);
}

std::optional<QString> BiometricAuthService::getSavedUserEmail() const
{
    return KeyValueStore::instance().getString(kUserEmailKey);
}

QCoro::Task<QList<BiometricAuthenticator::Kind>> BiometricAuthService::getAvailableBiometrics()
{
    try {
        auto task = BiometricAuthenticator::instance().getAvailableBiometrics();
        const auto kinds = co_await std::move(task);
        co_return kinds;
    } catch (const std::exception &error) {
        qCDebug(lcSignIn).noquote() << u"[BiometricAuthService] Listing biometrics failed: "_s
                                           + QString::fromUtf8(error.what());
        co_return QList<BiometricAuthenticator::Kind>();
    }
}

QString BiometricAuthService::getBiometricTypeName(const QList<BiometricAuthenticator::Kind> &kinds)
{
    // The list does not affect the name, so the login prompt reads "Authenticate with Biometric to
    // sign in" for any set of kinds, including the empty list left by a failed listing.
    Q_UNUSED(kinds);
    return u"Biometric"_s;
}

QCoro::Task<bool> BiometricAuthService::authenticate(QString reason)
{
    try {
        // Support is settled before the attempt is tracked, so an unsupported device leaves no
        // attempt event behind.
        auto supportedTask = isDeviceSupported();
        const bool supported = co_await std::move(supportedTask);
        if (!supported)
            co_return false;
        QVariantMap attempt;
        attempt.insert(u"reason"_s, reason);
        MixpanelAnalyticsService::instance().track(u"biometric_auth_attempt"_s, attempt);

        auto checkTask = BiometricAuthenticator::instance().authenticate(reason);
        const bool success = co_await std::move(checkTask);

        // A check the person fails still counts as a result, sent with success false. When the
        // platform throws instead, this event is skipped and the handlers below take over.
        QVariantMap result;
        result.insert(u"success"_s, success);
        result.insert(u"reason"_s, reason);
        MixpanelAnalyticsService::instance().track(u"biometric_auth_result"_s, result);
        co_return success;
    } catch (const BiometricAuthenticator::PlatformError &error) {
        // A platform error is tracked with its code and answers false, so the caller cannot tell
        // it from a refused check. Other exceptions are only logged.
        QVariantMap properties;
        properties.insert(u"error"_s, error.message());
        properties.insert(u"code"_s, error.code());
        MixpanelAnalyticsService::instance().track(u"biometric_auth_error"_s, properties);
        co_return false;
    } catch (const std::exception &error) {
        qCDebug(lcSignIn).noquote() << u"[BiometricAuthService] Check failed: "_s + QString::fromUtf8(error.what());
        co_return false;
    }
}

QCoro::Task<std::optional<QString>> BiometricAuthService::tryBiometricLogin()
{
    // Tested first so that no prompt appears while the feature is off.
    if (!isBiometricEnabled())
        co_return std::nullopt;
    auto kindsTask = getAvailableBiometrics();
    const auto kinds = co_await std::move(kindsTask);
    const QString reason = u"Authenticate with "_s + getBiometricTypeName(kinds) + u" to sign in"_s;
    auto checkTask = authenticate(reason);
    const bool success = co_await std::move(checkTask);
    // The address is read only after a successful check, so a refused one never hands it out.
    if (!success)
        co_return std::nullopt;
    // An empty saved address is no address: the flow would move on without one.
    auto email = getSavedUserEmail();
    if (email && email->isEmpty())
        email.reset();
    // Nullopt stands for a feature that is off, a failed check and a missing address alike.
    co_return email;
}

} // namespace tovana
