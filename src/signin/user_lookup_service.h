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
    // Every failure of the backend leads to the probe. Raises only when the
    // probe cannot tell: the identity service was not reached, or its answer
    // could not be read.
    QCoro::Task<UserExistsResult> checkUserExists(QString email);

    // The probe. When it finds an unconfirmed account, a fresh code has just
    // gone out by e-mail. Every refusal of the identity service reads as
    // "no account" except "already confirmed"; any other failure is raised.
    QCoro::Task<UserExistsResult> _checkUserExistsFallback(QString email);

private:
    struct BackendAnswer
    {
        UserExistsResult result;
        bool saysNoAccount = false; // "exists" was the value false: the probe may overrule it
    };
    QCoro::Task<std::optional<BackendAnswer>> backendAnswer(QString email);
};

} // namespace tovana
