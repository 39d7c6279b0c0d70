#pragma once

#include "auth_mode.h"

#include <QRegularExpression>
#include <QString>

#include <optional>

namespace tovana {

// The checks of the e-mail flow's fields. Each answers the message to show
// under the field, or nothing when the text passes; the first failing rule wins.
class FieldValidators
{
public:
    FieldValidators() = delete;

    // ASCII word characters only: an address with letters outside ASCII is refused.
    [[nodiscard]] static const QRegularExpression &emailPattern();

    // Checked as typed: blanks around the address make it invalid.
    [[nodiscard]] static std::optional<QString> validateEmail(const std::optional<QString> &text);
    // Only the sign-up step asks for a minimum length; the password step
    // leaves the strength to the identity service.
    [[nodiscard]] static std::optional<QString> validatePassword(const std::optional<QString> &text, AuthMode mode);
    [[nodiscard]] static std::optional<QString> validateName(const std::optional<QString> &text);
};

} // namespace tovana
