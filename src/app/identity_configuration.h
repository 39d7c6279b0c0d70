#pragma once

#include <QString>

namespace tovana {

// The identity service client's built-in configuration document: the user
// pool, the identity pool and the hosted sign-in settings.
[[nodiscard]] QString identityConfigurationJson();

} // namespace tovana
