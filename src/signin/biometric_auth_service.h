#pragma once

#include "platform/biometric_authenticator.h"

#include <QString>

#include <QCoroTask>

#include <optional>

namespace tovana {

// Biometric unlock at the e-mail step: a successful check at the device fills
// in the address saved for it. It proves presence only; the password is still
// asked for. Both settings are read straight from the settings store.
class BiometricAuthService
{
public:
    static inline const QString kEnabledKey = QStringLiteral("biometric_auth_enabled");
    static inline const QString kUserEmailKey = QStringLiteral("biometric_user_email");

    static BiometricAuthService &instance();
    // A fresh service on the currently installed authenticator (tests).
    static void resetForTesting();

    // True only when the device supports local authentication and biometrics
    // can be checked; any failure answers false.
    QCoro::Task<bool> isDeviceSupported();
    [[nodiscard]] bool isBiometricEnabled() const;
    [[nodiscard]] std::optional<QString> getSavedUserEmail() const;
    // The enrolled kinds; any failure answers an empty list.
    QCoro::Task<QList<BiometricAuthenticator::Kind>> getAvailableBiometrics();
    [[nodiscard]] static QString getBiometricTypeName(const QList<BiometricAuthenticator::Kind> &kinds);
    // Runs the platform's check; false when unsupported, refused or failed.
    QCoro::Task<bool> authenticate(QString reason);
    // The saved address after a successful check while the feature is on;
    // otherwise nothing.
    QCoro::Task<std::optional<QString>> tryBiometricLogin();

private:
    BiometricAuthService() = default;
};

} // namespace tovana
