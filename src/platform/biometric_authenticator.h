#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <memory>
#include <stdexcept>

namespace tovana {

// The system's own check of the person at the device (fingerprint, face,
// ...), which proves presence only and signs nobody in.
class BiometricAuthenticator
{
public:
    enum class Kind { Face, Fingerprint, Iris, Strong, Weak };

    // A refusal by the platform itself (no hardware, locked out, nothing
    // enrolled, ...), as distinct from the person failing the check.
    class PlatformError : public std::runtime_error
    {
    public:
        PlatformError(const QString &code, const QString &message)
            : std::runtime_error(message.toStdString())
            , _code(code)
            , _message(message)
        {
        }
        [[nodiscard]] QString code() const { return _code; }
        [[nodiscard]] QString message() const { return _message; }

    private:
        QString _code;
        QString _message;
    };

    virtual ~BiometricAuthenticator() = default;

    // Whether the device can authenticate locally at all.
    virtual QCoro::Task<bool> isDeviceSupported() = 0;
    // Whether biometrics in particular can be checked now.
    virtual QCoro::Task<bool> canCheckBiometrics() = 0;
    virtual QCoro::Task<QList<Kind>> getAvailableBiometrics() = 0;
    // Asks the person to authenticate; `reason` is shown to them. Answers
    // whether they did; raises PlatformError when the platform refuses.
    virtual QCoro::Task<bool> authenticate(QString reason) = 0;

    static BiometricAuthenticator &instance();
    // nullptr restores the desktop answer.
    static void setInstance(std::shared_ptr<BiometricAuthenticator> authenticator);
};

// The desktop build has no biometric check of its own: not supported, no
// kinds, and a check that always fails.
class DesktopBiometricAuthenticator final : public BiometricAuthenticator
{
public:
    QCoro::Task<bool> isDeviceSupported() override;
    QCoro::Task<bool> canCheckBiometrics() override;
    QCoro::Task<QList<Kind>> getAvailableBiometrics() override;
    QCoro::Task<bool> authenticate(QString reason) override;
};

// An authenticator whose answers a test sets. A non-empty `*Error` makes the
// operation raise a PlatformError with `errorCode` and that message.
class FakeBiometricAuthenticator final : public BiometricAuthenticator
{
public:
    QCoro::Task<bool> isDeviceSupported() override;
    QCoro::Task<bool> canCheckBiometrics() override;
    QCoro::Task<QList<Kind>> getAvailableBiometrics() override;
    QCoro::Task<bool> authenticate(QString reason) override;

    bool supported = true;
    bool canCheck = true;
    QList<Kind> kinds{Kind::Fingerprint};
    bool answer = true;

    QString supportedError;
    QString kindsError;
    QString authenticateError;
    QString errorCode = QStringLiteral("NotAvailable");
    // authenticate throws a plain std::runtime_error instead (not a platform error).
    bool authenticateThrowsOther = false;

    QStringList reasons; // every reason authenticate was asked with
};

} // namespace tovana
