/*
 * Checks a password against five independent rules, with no early exit, so a panel can show the
 * state of each one. The letter and digit classes are ASCII: "É" is no uppercase letter here.
 * "Abc1!" fails only the length, 5 being less than 8.
 */
#include "password_rules.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace tovana {

PasswordRules PasswordRules::evaluate(const QString &password)
{
    static const QRegularExpression upper(u"[A-Z]"_s);
    static const QRegularExpression lower(u"[a-z]"_s);
    static const QRegularExpression digit(u"[0-9]"_s);
    // Exactly these twenty: " ! @ # $ % ^ & * ( ) , . ? : { } | < >
    static const QRegularExpression special(u"[\"!@#$%^&*(),.?:{}|<>]"_s);

    PasswordRules rules;
    rules.hasMinLength = password.size() >= kMinLength;
    rules.hasUppercase = password.contains(upper);
    rules.hasLowercase = password.contains(lower);
    rules.hasNumber = password.contains(digit);
    rules.hasSpecialChar = password.contains(special);
    return rules;
}

} // namespace tovana
