#pragma once

#include <QString>

namespace tovana {

// The five rules of the sign-up password panel. They only inform the person:
// nothing is refused for an unmet rule (the identity service applies its own
// policy).
struct PasswordRules
{
    bool hasMinLength = false;
    bool hasUppercase = false;
    bool hasLowercase = false;
    bool hasNumber = false;
    bool hasSpecialChar = false;

    static constexpr int kMinLength = 8;

    [[nodiscard]] static PasswordRules evaluate(const QString &password);
    [[nodiscard]] bool allMet() const
    {
        return hasMinLength && hasUppercase && hasLowercase && hasNumber && hasSpecialChar;
    }
    bool operator==(const PasswordRules &) const = default;
};

} // namespace tovana
