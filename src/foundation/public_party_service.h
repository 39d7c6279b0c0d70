#pragma once

#include "foundation/api_base_service.h"

#include <QJsonObject>

#include <optional>

namespace tovana {

// Resolves a party's share code; never raises.
class PublicPartyService : public ApiBaseService
{
public:
    // The party's JSON on 200 (its "party_id" and "intent"); none otherwise.
    QCoro::Task<std::optional<QJsonObject>> getPartyByShareCode(QString shareCode);
};

} // namespace tovana
