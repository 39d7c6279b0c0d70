#include "dm_service.h"

#include "foundation/path_segment.h"

#include <QJsonArray>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcDMService, "tovana.messages")

using namespace Qt::StringLiterals;

namespace tovana {

DMService &DMService::instance()
{
    static DMService service;
    return service;
}

QCoro::Task<ApiResponse<DMChannel>> DMService::getOrCreateDirectChannel(QString otherUserId, QString token)
{
    qCDebug(lcDMService).noquote() << u"DMService: Creating/getting direct channel with "_s + otherUserId;
    const QJsonObject body{{u"participant_ids"_s, QJsonArray{otherUserId}}, {u"is_group_chat"_s, false}};
    auto call = post<DMChannel>(u"dm/channel/create"_s, body, &DMChannel::fromJson, token);
    co_return co_await std::move(call);
}

QCoro::Task<ApiResponse<DMMessage>> DMService::sendMessage(QString channelId, QString content, QString token)
{
    const auto segment = PathSegment::encode(channelId);
    if (!segment)
        co_return ApiResponse<DMMessage>::error(u"Invalid channel id"_s);
    auto call = post<DMMessage>(u"dm/channel/%1/message"_s.arg(*segment), QJsonObject{{u"content"_s, content}},
                                &DMMessage::fromJson, token);
    co_return co_await std::move(call);
}

QCoro::Task<ApiResponse<GetChannelsResponse>> DMService::getChannels(QString token)
{
    auto call = get<GetChannelsResponse>(u"dm/channels"_s, &GetChannelsResponse::fromJson, token);
    co_return co_await std::move(call);
}

} // namespace tovana
