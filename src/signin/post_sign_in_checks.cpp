/*
 * Takes a person from a finished sign-in to the gate. checkAndNavigateUser expects the user id and
 * token to be in preferences already, asks the intake record about onboarding and picks one of
 * three branches: onboarded and known, onboarded but a new social user, or not onboarded. The
 * branches differ in where the name comes from and whether a backend record is created, and each
 * ends in navigateToMainAppOrPhoneVerification. Failed name reads and record creation are logged
 * or flagged in preferences and do not stop the sign-in.
 */
#include "post_sign_in_checks.h"

#include "foundation/app_services.h"

#include "invite_code_service.h"
#include "name_utils.h"
#include "post_auth_gate.h"
#include "signin_logging.h"

#include "foundation/intake_service.h"
#include "foundation/preferences.h"
#include "foundation/user_service.h"
#include "platform/clock.h"

#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

// A backend refusal's message, else the exception's own text.
QString apiErrorText(const std::exception &error)
{
    if (const auto *service = dynamic_cast<const ApiServiceError *>(&error))
        return service->message();
    return QString::fromUtf8(error.what());
}

QString logMap(const QVariantMap &map)
{
    return QString::fromUtf8(QJsonDocument::fromVariant(map).toJson(QJsonDocument::Compact));
}

// "first last", trimmed; absent parts as empty.
QString joinedName(const std::optional<QString> &first, const std::optional<QString> &last)
{
    // With "Ada" and no last name the join is "Ada " and trims to "Ada"; with both absent it is a
    // single space and trims to empty.
    return (first.value_or(QString()) + u' ' + last.value_or(QString())).trimmed();
}

void saveJoinedName(const std::optional<QString> &first, const std::optional<QString> &last)
{
    // An empty join is not saved, so a sign-in that brings no name leaves the saved full name
    // alone.
    const auto joined = joinedName(first, last);
    if (!joined.isEmpty())
        Preferences::instance().saveName(joined);
}

bool nonEmpty(const std::optional<QString> &text)
{
    return text.has_value() && !text->isEmpty();
}

} // namespace

QString PostSignInChecks::localNowIso()
{
    // Qt writes no UTC offset for a local time, so the text alone does not tell which zone it was
    // taken in.
    return Clock::instance().now().toLocalTime().toString(Qt::ISODateWithMs);
}

QCoro::Task<bool> PostSignInChecks::checkIfUserHasSeenOnboarding(QPointer<QObject> screen, QString userId)
{
    try {
        const auto token = co_await Preferences::instance().getToken();
        // Without a token the record cannot be asked for, and the answer is the same as for
        // someone who has not been through onboarding.
        if (!token || token->isEmpty())
            co_return false;
        IntakeService intake;
        auto read = intake.getInTake(screen, userId, *token);
        const auto record = co_await std::move(read);

        // Optional, so that a count the record does not give stays distinct from zero, both in the
        // test below and in the log.
        std::optional<qint64> completed;
        std::optional<qint64> total;
        if (record.getInTakeResponseModel && record.getInTakeResponseModel->progress) {
            completed = record.getInTakeResponseModel->progress->completed;
            total = record.getInTakeResponseModel->progress->total;
        }
        // Both counts have to be present: 5 of 5 is done, 3 of 5 is not, and a missing total is
        // not.
        bool done = completed && total && *completed >= *total;
        if (!done) {
            // Incomplete progress can still count as done: one non-empty answer among these three
            // is enough, so 2 of 5 with a gender filled in passes.
            if (const auto *data = record.intakeData())
                done = nonEmpty(data->gender()) || nonEmpty(data->dob()) || nonEmpty(data->ethnicity());
        }
        const auto progress = u"%1/%2"_s.arg(completed ? QString::number(*completed) : u"null"_s,
                                             total ? QString::number(*total) : u"null"_s);
        if (done) {
            qCDebug(lcSignIn).noquote() << kAuthScreenLogTag + u"Onboarding completed (progress "_s + progress + u')';
            auto &preferences = Preferences::instance();
            preferences.saveInTakeStatus(true);
            // The user id is part of the key, so this flag does not carry over to another account
            // on the same device.
            preferences.setBool(u"has_seen_onboarding_"_s + userId, true);
            co_return true;
        }
        qCDebug(lcSignIn).noquote() << kAuthScreenLogTag + u"Onboarding not completed (progress "_s + progress + u')';
        co_return false;
    } catch (const std::exception &error) {
        const auto text = apiErrorText(error);
        // The wording decides only how the failure is logged; both cases answer false.
        if (text.contains(u"Not Found"_s))
            qCDebug(lcSignIn).noquote() << kAuthScreenLogTag + u"No intake record yet: new to onboarding"_s;
        else
            qCWarning(lcSignIn).noquote()
                << kAuthScreenLogTag + u"Error checking onboarding, showing onboarding: "_s + text;
        co_return false;
    }
}

QCoro::Task<> PostSignInChecks::storeBackendName(QPointer<QObject> screen, QString userId, QString token)
{
    auto &preferences = Preferences::instance();
    try {
        UserService users;
        auto read = users.getUserData(screen, userId, token);
        const auto user = co_await std::move(read);
        // Asked after the request has returned, so a name the person locks while it is under way
        // is kept.
        if (!NameUtils::isNameLockedByUser(preferences)) {
            const auto first = user.firstName.value_or(QString());
            const auto last = user.lastName.value_or(QString());
            preferences.setString(u"first_name"_s, first);
            preferences.setString(u"last_name"_s, last);
            saveJoinedName(first, last);
        }
    } catch (const std::exception &error) {
        qCDebug(lcSignIn).noquote() << kAuthScreenLogTag + u"Could not read the user record: "_s + apiErrorText(error);
    }
}

QCoro::Task<> PostSignInChecks::navigateToMainAppOrPhoneVerification(QPointer<QObject> screen)
{
    auto &preferences = Preferences::instance();
    // Recorded before the screen is checked, so the acceptance is kept even if the screen has
    // closed and no navigation follows.
    preferences.saveTermsAccepted();
    preferences.setTermsAcceptedDate(localNowIso());
    // This test cannot be left to the gate: navigate reads nullptr as a call without a screen and
    // would navigate although the person has closed this one.
    if (!screen)
        co_return;
    co_await PostAuthGate::navigate(AppServices::current(), screen.data());
}

QCoro::Task<> PostSignInChecks::checkAndNavigateUser(QPointer<QObject> screen, std::function<void()> clearBusy,
                                                     PostSignInOptions options)
{
    const auto finish = [screen, clearBusy] {
        // An empty clearBusy is tested too, because calling an empty std::function throws.
        if (screen && clearBusy)
            clearBusy();
    };
    try {
        auto &preferences = Preferences::instance();
        const auto userId = co_await preferences.getUserId();
        const auto token = co_await preferences.getToken();
        if (!nonEmpty(userId) || !nonEmpty(token)) {
            qCDebug(lcSignIn).noquote() << kAuthScreenLogTag
                                               + u"No stored credentials after sign-in, staying on sign-in"_s;
            finish();
            co_return;
        }

        const bool onboarded = co_await checkIfUserHasSeenOnboarding(screen, *userId);

        // Holds for every onboarded e-mail sign-in and for a social one whose backend record
        // exists. A social sign-in with isExistingUser false goes to the next branch, which
        // creates the record.
        if (onboarded && (!options.isSocialSignIn || options.isExistingUser)) {
            // Each part is stored only if it was handed over, so a missing last name leaves the
            // stored last_name as it is.
            if (options.firstName || options.lastName) {
                if (options.firstName)
                    preferences.setString(u"first_name"_s, *options.firstName);
                if (options.lastName)
                    preferences.setString(u"last_name"_s, *options.lastName);
                saveJoinedName(options.firstName, options.lastName);
            } else if (!options.isSocialSignIn) {
                // An e-mail sign-in brings no name: without the backend's,
                // the person would go by no name at all (their clip requests
                // say "Someone") until the profile page happens to read it.
                co_await storeBackendName(screen, *userId, *token);
            }
            co_await navigateToMainAppOrPhoneVerification(screen);
        } else if (onboarded) {
            // A new social user: the backend record may still be missing.
            try {
                qCDebug(lcSignIn).noquote()
                    << kAuthScreenLogTag + u"New social user: "_s
                           + logMap(NameUtils::safeNameLog(options.firstName, options.lastName, options.nameSource));
                bool created = false;
                // With two attempts and a delay of 2000 ms, the first request goes out at once and
                // a failure is followed by one more two seconds later. Success ends the loop
                // without a wait.
                for (int attempt = 1; attempt <= kCreateAttempts && !created; ++attempt) {
                    // The wait stands at the top of the next round because C++ does not allow
                    // co_await inside a catch handler.
                    if (attempt > 1)
                        co_await Clock::instance().sleep(kCreateRetryDelayMs);
                    try {
                        UserService users;
                        auto create = users.createUserWithTimezone(screen, options.firstName.value_or(QString()),
                                                                   options.lastName.value_or(QString()), *token,
                                                                   *userId);
                        co_await std::move(create);
                        created = true;
                    } catch (const std::exception &error) {
                        qCWarning(lcSignIn).noquote()
                            << kAuthScreenLogTag + u"Creating the user record failed (attempt %1): "_s.arg(attempt)
                                   + apiErrorText(error);
                    }
                }
                // The failed creation is remembered in preferences, and the sign-in carries on
                // without the record.
                if (!created)
                    preferences.setBool(u"needs_user_record_sync"_s, true);

                co_await completeInviteReferral(*userId);

                const auto first = NameUtils::normalizeName(options.firstName);
                const auto last = NameUtils::normalizeName(options.lastName);
                // Both name keys are written here whatever was handed over, unlike in the branch
                // above, where an absent part keeps its stored value.
                preferences.setString(u"first_name"_s, first);
                preferences.setString(u"last_name"_s, last);
                preferences.setString(u"name_source"_s, options.nameSource);
                preferences.setString(u"name_updated_at"_s, localNowIso());
                saveJoinedName(first, last);
                preferences.saveInTakeStatus(false);
            } catch (const std::exception &error) {
                qCWarning(lcSignIn).noquote()
                    << kAuthScreenLogTag + u"Error setting up new social user: "_s + apiErrorText(error);
                // Reached by failures outside the creation loop, which handles its own. The name
                // keys may be only partly written by then, and the person still goes on to the
                // gate.
                preferences.setBool(u"needs_user_record_sync"_s, true);
            }
            co_await navigateToMainAppOrPhoneVerification(screen);
        } else {
            // Someone not yet onboarded goes through the same gate; this branch differs only in
            // reading the backend name for an e-mail sign-in.
            if (!options.isSocialSignIn)
                co_await storeBackendName(screen, *userId, *token);
            co_await navigateToMainAppOrPhoneVerification(screen);
        }
        // Navigation may have destroyed the screen by now; the captured QPointer is then null and
        // clearBusy is not called.
        finish();
    } catch (...) {
        // Clears the busy flag before passing the exception on, so a surviving screen is not left
        // busy; catch (...) covers exceptions of other types as well.
        finish();
        throw;
    }
}

} // namespace tovana
