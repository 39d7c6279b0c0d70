#pragma once

#include "foundation/api_base_service.h"

#include <QString>

#include <QCoroTask>

#include <optional>

namespace tovana {

// What the lookup learned about an e-mail address.
struct UserExistsResult
{
    bool exists = false;
    bool needsVerification = false;
    std::optional<QString> userId;
};

// Finds out, from the address alone, whether an account exists and whether
// its address is confirmed: the backend answers first; when it cannot, or
// says there is no account, the identity service is probed by asking it to
// resend a sign-up code. Keeps no state.
class UserLookupService : public ApiBaseService
{
public:
    // Never raises: every failure of the backend leads to the probe, and a
    // failed probe answers that no account exists.
    QCoro::Task<UserExistsResult> checkUserExists(QString email);

    // The probe. When it finds an unconfirmed account, a fresh code has just
    // gone out by e-mail.
    QCoro::Task<UserExistsResult> _checkUserExistsFallback(QString email);

private:
    QCoro::Task<std::optional<UserExistsResult>> backendAnswer(QString email);
};

} // namespace tovana
