#pragma once

#include "dm_records.h"

#include "foundation/api_response.h"
#include "foundation/base_api_service.h"

#include <QCoroTask>

namespace tovana {

// The client of the backend's direct-message endpoints. One shared
// instance; every call returns an ApiResponse and never raises.
class DMService : public BaseApiService
{
public:
    static DMService &instance();

    // The one-to-one channel with that person; the backend answers with the
    // existing one when there is one.
    QCoro::Task<ApiResponse<DMChannel>> getOrCreateDirectChannel(QString otherUserId, QString token);
    QCoro::Task<ApiResponse<DMMessage>> sendMessage(QString channelId, QString content, QString token);
    // The first page only.
    QCoro::Task<ApiResponse<GetChannelsResponse>> getChannels(QString token);

private:
    DMService() = default;
};

} // namespace tovana
