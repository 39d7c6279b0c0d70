#pragma once

#include <QString>

namespace tovana::account {

// Where suspended people write to appeal; TOVANA_SUPPORT_EMAIL replaces it.
inline QString supportEmail()
{
    const auto configured = qEnvironmentVariable("TOVANA_SUPPORT_EMAIL");
    return configured.isEmpty() ? QStringLiteral("support@tovana.ai") : configured;
}

} // namespace tovana::account
