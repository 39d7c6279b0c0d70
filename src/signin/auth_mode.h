#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tovana {

// The steps of the sign-in screen and its e-mail flow, in their order.
namespace AuthModeNs {
Q_NAMESPACE
QML_NAMED_ELEMENT(AuthMode)

enum class AuthMode { initial, email, password, signup };
Q_ENUM_NS(AuthMode)

} // namespace AuthModeNs

using AuthMode = AuthModeNs::AuthMode;

// "initial", "email", "password" or "signup".
[[nodiscard]] QString authModeName(AuthMode mode);
// The reported form, "AuthMode." followed by the name.
[[nodiscard]] QString authModeText(AuthMode mode);
[[nodiscard]] std::optional<AuthMode> authModeFromName(const QString &name);

} // namespace tovana
