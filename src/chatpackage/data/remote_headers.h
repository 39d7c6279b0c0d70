#pragma once

#include "foundation/http_transport.h"
#include "foundation/request_pipeline.h"

namespace tovana::chatpackage {

// The two headers both remote data sources send, built per request.
[[nodiscard]] inline HttpHeaders remoteHeaders(const QString &token)
{
    return {{QStringLiteral("Content-Type"), QStringLiteral("application/json")},
            {QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token}};
}

// Both sources try once, with no time limit of their own; the repository
// above them decides what a failure means.
inline const RetryPolicy kRemotePolicy = RetryPolicy::single();

} // namespace tovana::chatpackage
