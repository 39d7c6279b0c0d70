/*
 * Checks single fields by pattern, length or blankness and returns the message text, or nullopt
 * for a pass.
 */
#include "field_validators.h"

using namespace Qt::StringLiterals;

namespace tovana {

const QRegularExpression &FieldValidators::emailPattern()
{
    static const QRegularExpression pattern(u"^[\\w.-]+@([\\w-]+\\.)+[\\w-]{2,4}$"_s);
    return pattern;
}

std::optional<QString> FieldValidators::validateEmail(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return u"Please enter your email"_s;
    if (!emailPattern().match(*text).hasMatch())
        return u"Please enter a valid email address"_s;
    return std::nullopt;
}

std::optional<QString> FieldValidators::validatePassword(const std::optional<QString> &text, AuthMode mode)
{
    if (!text || text->isEmpty())
        return u"Please enter your password"_s;
    // size() counts UTF-16 units: "abcdefg" has 7, so it is refused at sign-up but passes in the
    // password step.
    if (mode == AuthMode::signup && text->size() < 8)
        return u"Password must be at least 8 characters"_s;
    return std::nullopt;
}

std::optional<QString> FieldValidators::validateName(const std::optional<QString> &text)
{
    if (!text || text->trimmed().isEmpty())
        return u"Required"_s;
    return std::nullopt;
}

} // namespace tovana
