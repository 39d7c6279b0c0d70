/*
 * Supplies the shared authenticator through ServiceParts, by default the desktop one, which
 * answers no to everything without asking anybody. The fake one plays back the answers in its
 * public fields, or throws where an error text is set, so callers can be led through success, a
 * failed check and a platform refusal.
 */
#include "biometric_authenticator.h"

#include "service_parts.h"

using namespace Qt::StringLiterals;

namespace tovana {

BiometricAuthenticator &BiometricAuthenticator::instance()
{
    return ServiceParts::current().get<BiometricAuthenticator>(
        [] { return std::make_shared<DesktopBiometricAuthenticator>(); });
}

void BiometricAuthenticator::setInstance(std::shared_ptr<BiometricAuthenticator> authenticator)
{
    ServiceParts::current().set<BiometricAuthenticator>(std::move(authenticator));
}

QCoro::Task<bool> DesktopBiometricAuthenticator::isDeviceSupported()
{
    co_return false;
}

QCoro::Task<bool> DesktopBiometricAuthenticator::canCheckBiometrics()
{
    co_return false;
}

QCoro::Task<QList<BiometricAuthenticator::Kind>> DesktopBiometricAuthenticator::getAvailableBiometrics()
{
    co_return QList<Kind>();
}

QCoro::Task<bool> DesktopBiometricAuthenticator::authenticate(QString reason)
{
    Q_UNUSED(reason);
    // A plain false, not a PlatformError: callers see a check that was not passed rather than a
    // refusal by the platform.
    co_return false;
}

QCoro::Task<bool> FakeBiometricAuthenticator::isDeviceSupported()
{
    if (!supportedError.isEmpty())
        throw PlatformError(errorCode, supportedError);
    co_return supported;
}

QCoro::Task<bool> FakeBiometricAuthenticator::canCheckBiometrics()
{
    co_return canCheck;
}

QCoro::Task<QList<BiometricAuthenticator::Kind>> FakeBiometricAuthenticator::getAvailableBiometrics()
{
    if (!kindsError.isEmpty())
        throw PlatformError(errorCode, kindsError);
    co_return kinds;
}

QCoro::Task<bool> FakeBiometricAuthenticator::authenticate(QString reason)
{
    // Noted before either throw, so attempts that end in an exception are listed too.
    reasons.append(reason);
    // Tested first, so it wins when authenticateError is set as well.
    if (authenticateThrowsOther)
        throw std::runtime_error("biometric check broke");
    if (!authenticateError.isEmpty())
        throw PlatformError(errorCode, authenticateError);
    co_return answer;
}

} // namespace tovana
