/*
 * Takes a newly signed-up account from its credentials to the phone verification screen. It signs
 * in or takes over a live session, empties the preferences, stores the session and reads the
 * subject id. Only then does it create the backend record, because that call needs both the id and
 * the token. Failures up to the subject id escape to the caller, while a std::exception from the
 * record, invite or referral steps is logged and the screen still opens. The request's origin
 * decides when the preferences are emptied and whether a sign-in short of a session throws or
 * simply ends the run.
 */
#include "account_bootstrap.h"

#include "foundation/app_services.h"

#include "invite_code_service.h"
#include "phone_verification_controller.h"
#include "referral_service.h"
#include "session_establisher.h"
#include "signin_analytics.h"
#include "signin_logging.h"
#include "unified_auth_flow_support.h"

#include "foundation/preferences.h"
#include "foundation/user_service.h"
#include "platform/clock.h"
#include "platform/identity_client.h"

using namespace Qt::StringLiterals;

namespace tovana {

using namespace auth_flow_detail;

namespace {

// The referral's check once the new account has settled, then the download
// it counts. Only logs and reports; never raises.
QCoro::Task<> validateReferral(AppServices &services, QString userId, QString referralCode)
{
    // Filled by a catch-all, so the report at the end also covers failures that are not a
    // std::exception.
    std::exception_ptr referralFailure;
    try {
        // The token is fetched after the pause instead of being passed in by run, so the check
        // works with the session as it stands then.
        co_await services.clock().sleep(kReferralSettleMs);
        const auto fresh = co_await services.identityClient().fetchAuthSession(false);
        const auto freshToken = SessionEstablisher::idTokenOf(fresh);
        ReferralService referrals;
        auto validate = referrals.validateReferral(userId, referralCode, freshToken);
        const auto answer = co_await std::move(validate);
        trackSignInEvent(u"referral_validated"_s, {{u"referral_code"_s, referralCode},
                                                   {u"new_user_id"_s, userId},
                                                   {u"valid"_s, answer.value(u"valid"_s).toBool(false)}});
        // The download is tracked whatever `valid` answered. Its own handler keeps a
        // std::exception here from reaching the outer one, which would report a failed validation
        // after a validation was already reported.
        try {
            ReferralService tracking;
            auto download = tracking.trackDownload(freshToken, userId);
            co_await std::move(download);
            trackSignInEvent(u"referral_download_tracked"_s, {{u"new_user_id"_s, userId}});
        } catch (const std::exception &error) {
            qCDebug(lcSignIn).noquote() << kLogTag << "Could not track the referral download:" << error.what();
        }
    } catch (...) {
        referralFailure = std::current_exception();
    }
    if (referralFailure)
        trackSignInEvent(u"referral_validation_failed"_s, {{u"error"_s, errorText(referralFailure)}});
}

} // namespace

// The owner and the request are taken by value because the coroutine outlives the caller's
// arguments across its awaits. `services` is only a reference and has to live until the run ends.
QCoro::Task<> AccountBootstrap::run(AppServices &services, QPointer<QObject> owner, Request request)
{
    auto &identity = services.identityClient();
    auto &prefs = services.preferences();
    const bool confirmed = request.origin == Origin::CodeConfirmed;

    // Nothing of whoever used the app before stays for the new account.
    if (confirmed) {
        // Emptied before the sign-in on this path, so the old preferences are gone even if the
        // sign-in then throws.
        co_await prefs.clearAll();
        auto adoptable = adoptableSession(request.address);
        if (!co_await std::move(adoptable)) {
            const auto result = co_await identity.signIn(request.address, request.password);
            if (!result.isSignedIn)
                throw AuthException(u"Sign-in needs a further step: "_s + result.nextStep);
        }
    } else {
        const auto result = co_await identity.signIn(request.address, request.password);
        if (!result.isSignedIn)
            co_return;
        // Emptied only once signed in: a sign-in that needs a further step has returned above with
        // the preferences untouched. On both paths this has to come before the user id and
        // referral code are saved, or it would erase them.
        co_await prefs.clearAll();
    }

    auto store = SessionEstablisher::storeSignedInSession(services, request.address);
    const auto token = co_await std::move(store);
    const auto attributes = co_await identity.fetchUserAttributes();
    const auto subject = SessionEstablisher::attribute(attributes, u"sub"_s);
    // A missing id throws only for a confirmed account. Otherwise it becomes an empty string and
    // the run ends quietly at the next check, as it also does for an id that is present but empty.
    if (!subject && confirmed)
        throw AuthException(u"The account has no subject id"_s);
    const QString userId = subject.value_or(QString());
    if (userId.isEmpty())
        co_return;
    co_await prefs.saveUserId(userId);

    // The steps run in sequence, so a throw while creating the user skips the invite and the
    // referral as well. The referral intent is reported first and is therefore recorded even then.
    try {
        const auto referralCode = request.referralCode;
        if (!referralCode.isEmpty()) {
            prefs.saveReferralCode(referralCode);
            trackSignInEvent(u"referral_signup_intent"_s,
                             {{u"referral_code"_s, referralCode}, {u"new_user_id"_s, userId}});
        }
        // A name of blanks cannot reach the backend after the code; the
        // sign-up's own form has already refused one.
        const QString trimmedFirst = request.firstName.trimmed();
        // For a confirmed account "  Ana " gives "Ana" and "   " gives "User"; after a sign-up
        // that needed no code the trimmed name is passed on as it is.
        const QString first = confirmed && trimmedFirst.isEmpty() ? u"User"_s : trimmedFirst;
        UserService users;
        auto create = users.createUserWithTimezone(owner, first, request.lastName.trimmed(), token, userId);
        co_await std::move(create);
        auto invite = completeInviteReferral(userId, kLogTag);
        co_await std::move(invite);
        if (!referralCode.isEmpty()) {
            auto referral = validateReferral(services, userId, referralCode);
            co_await std::move(referral);
        }
    } catch (const std::exception &error) {
        qCDebug(lcSignIn).noquote() << kLogTag << "Error creating user:" << error.what();
    }

    // The owner may be destroyed during the awaits above; the pointer is null then and no screen
    // is opened.
    if (owner) {
        PhoneVerificationController::open(userId, token, navigateAfterPhoneVerification, {},
                                          confirmed ? PhoneVerificationController::OpenMode::ClearStack
                                                    : PhoneVerificationController::OpenMode::Replace);
    } else if (confirmed) {
        qCDebug(lcSignIn).noquote() << kLogTag << "The flow closed before phone verification";
    }
}

} // namespace tovana
