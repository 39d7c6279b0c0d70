#include "unified_auth_flow_support.h"

#include "phone_verification_controller.h"
#include "post_auth_gate.h"
#include "signin_logging.h"

#include "platform/detach.h"

using namespace Qt::StringLiterals;

namespace tovana::auth_flow_detail {

namespace {

// Whether the signed-in identity session is the account of `address`. A
// session left behind by someone else must never be taken over by typing
// another address; when its account cannot be read it counts as foreign.
QCoro::Task<bool> sessionBelongsTo(QString address)
{
    try {
        const auto attributes = co_await IdentityClient::instance().fetchUserAttributes();
        const auto sessionEmail = attributeValue(attributes, u"email"_s);
        const auto subject = attributeValue(attributes, u"sub"_s);
        const auto wanted = address.trimmed();
        co_return (!sessionEmail.isEmpty() && sessionEmail.compare(wanted, Qt::CaseInsensitive) == 0)
            || (!subject.isEmpty() && subject.compare(wanted, Qt::CaseInsensitive) == 0);
    } catch (const std::exception &error) {
        qCDebug(lcSignIn) << "[UnifiedAuthFlow] Could not read the session's account:" << error.what();
    }
    co_return false;
}

} // namespace

QString attributeValue(const QList<AuthUserAttribute> &attributes, const QString &key)
{
    for (const auto &attribute : attributes) {
        if (attribute.key == key)
            return attribute.value;
    }
    return {};
}

// Signs a session out when it belongs to another account; answers whether a
// session of `address` is signed in now.
QCoro::Task<bool> adoptableSession(QString address)
{
    const auto session = co_await IdentityClient::instance().fetchAuthSession(false);
    if (!session.isSignedIn)
        co_return false;
    auto check = sessionBelongsTo(address);
    if (co_await std::move(check))
        co_return true;
    qCInfo(lcSignIn) << "[UnifiedAuthFlow] A session of another account is signed in; signing it out";
    co_await IdentityClient::instance().signOut();
    co_return false;
}

QString errorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return u"Unknown error"_s;
}

void toast(const QString &message, ToastHub::Type type)
{
    ToastHub::instance().showToast(message, type);
}

void navigateAfterPhoneVerification(PhoneVerificationController *screen)
{
    if (!screen)
        return;
    // Runs on its own: the phone screen's callback does not wait.
    detach(PostAuthGate::navigate(*screen->services(), screen), lcSignIn());
}

} // namespace tovana::auth_flow_detail
