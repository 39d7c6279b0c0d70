#pragma once

#include "platform/identity_client.h"

#include <QString>

#include <optional>

namespace tovana {

// What the person reads when an identity operation of the sign-in area fails:
// one table from the error's code to its words. Codes without words of their
// own show the service's message, which names the refusal well enough.
namespace AuthErrorText {

// The action that failed, for failures that are not the service's verdict
// (it could not be reached or read, or something outside the identity client).
enum class Action { EmailCheck, SignIn, SignUp, Verification };

// The fixed words of a refusal, or nullopt when the code has none.
[[nodiscard]] std::optional<QString> textOf(AuthError code);
// The refusal's words: the table's, else the service's message.
[[nodiscard]] QString textOf(const AuthException &error);
// The words for a failure that says nothing about the account.
[[nodiscard]] QString failureText(Action action);
// The error's type name in analytics ("NotAuthorizedException", "AuthException", ...).
[[nodiscard]] QString typeName(const AuthException &error);

} // namespace AuthErrorText
} // namespace tovana
