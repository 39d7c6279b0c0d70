#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace tovana {

// What a sign-in road knows when it hands over to the checks.
struct PostSignInOptions
{
    bool isSocialSignIn = false;
    // The backend answered with a record for this person.
    bool isExistingUser = false;
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    QString nameSource = QStringLiteral("default");
};

// The end of every sign-in road of the sign-in screen: decides from the
// intake record whether the person has been through onboarding, brings the
// stored name in line, creates the backend record of a new social user,
// completes a pending invite, records the terms and hands over to the gate.
// The screen may close while this runs: `screen` going null stops every
// navigation and every call of `clearBusy`.
class PostSignInChecks
{
public:
    static constexpr int kCreateAttempts = 2;
    static constexpr qint64 kCreateRetryDelayMs = 2000;

    // Runs the checks; raises what it does not handle itself, after clearing
    // the busy flag.
    static QCoro::Task<> checkAndNavigateUser(QPointer<QObject> screen, std::function<void()> clearBusy,
                                              PostSignInOptions options = {});
    // Whether the intake record shows onboarding done; never raises.
    static QCoro::Task<bool> checkIfUserHasSeenOnboarding(QPointer<QObject> screen, QString userId);
    // Records the terms acceptance and opens the gate.
    static QCoro::Task<> navigateToMainAppOrPhoneVerification(QPointer<QObject> screen);
    // The backend's first and last name, stored (empty parts included)
    // unless the person locked their name; a failed read is only logged.
    static QCoro::Task<> storeBackendName(QPointer<QObject> screen, QString userId, QString token);

    // The local time as ISO-8601 text, as the name and terms keys keep it.
    [[nodiscard]] static QString localNowIso();
};

} // namespace tovana
