#pragma once

#include "foundation/http_transport.h"

namespace tovana::chatpackage {

// The two headers both remote data sources send, built per request.
[[nodiscard]] inline HttpHeaders remoteHeaders(const QString &token)
{
    return {{QStringLiteral("Content-Type"), QStringLiteral("application/json")},
            {QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token}};
}

} // namespace tovana::chatpackage
