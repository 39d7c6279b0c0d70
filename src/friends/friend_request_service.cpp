#include "friend_request_service.h"

#include "foundation/api_config.h"
#include "foundation/check_connectivity.h"
#include "foundation/json_read.h"
#include "foundation/network_failure.h"
#include "foundation/path_segment.h"
#include "foundation/request_pipeline.h"

#include <QJsonDocument>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcFriendRequests, "tovana.friends")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
std::optional<QJsonObject> decodeObject(const QByteArray &body)
{
    QJsonParseError error;
    const auto document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// The failure text of a refused send.
QString refusalText(int status, const QByteArray &body)
{
    const auto object = decodeObject(body);
    if (status == 429) {
        if (object && object->value(u"weekly_limit_exceeded"_s) == QJsonValue(true)) {
            const auto limit = JsonRead::integer(*object, u"weekly_requests_limit"_s).value_or(5);
            return u"You've used all %1 friend requests this week. Resets Monday!"_s.arg(limit);
        }
        return u"Too many requests. Please try again later."_s;
    }
    if (object) {
        if (const auto error = JsonRead::presentTextForm(object->value(u"error"_s)))
            return *error;
    }
    return u"Error %1"_s.arg(status);
}
} // namespace

FriendRequestService &FriendRequestService::instance()
{
    static FriendRequestService service;
    return service;
}

QCoro::Task<ApiResponse<FriendRequest>> FriendRequestService::sendRequest(QString toUserId, QString token,
                                                                          std::optional<QString> message,
                                                                          std::optional<QString> source)
{
    qCDebug(lcFriendRequests).noquote() << u"FriendRequestService: sending a request to %1 (source: %2)"_s.arg(
        toUserId, source.value_or(u"none"_s));
    if (!co_await CheckConnectivity::isNetworkConnected())
        co_return ApiResponse<FriendRequest>::error(u"No Internet Connection"_s);
    if (isTokenExpired(token))
        co_return ApiResponse<FriendRequest>::error(u"Token expired"_s);

    QJsonObject body{{u"to_user_id"_s, toUserId}};
    if (message)
        body.insert(u"message"_s, *message);
    if (source)
        body.insert(u"source"_s, *source);
    try {
        ApiRequest request{"POST", ApiConfig::urlFor(u"/friend-request/send"_s), getAuthHeaders(token),
                           QJsonDocument(body).toJson(QJsonDocument::Compact)};
        auto sending = RequestPipeline::send(std::move(request), RetryPolicy::single(kSendTimeoutMs));
        const auto response = co_await std::move(sending);
        if (response.statusCode < 200 || response.statusCode > 299)
            co_return ApiResponse<FriendRequest>::error(refusalText(response.statusCode, response.body));
        const auto object = decodeObject(response.body);
        if (!object)
            throw FormatException(u"the answer is not a JSON object"_s);
        co_return ApiResponse<FriendRequest>::success(FriendRequest::fromJson(*object));
    } catch (const std::exception &e) {
        qCDebug(lcFriendRequests).noquote() << u"FriendRequestService: send failed: "_s + QString::fromUtf8(e.what());
    }
    co_return ApiResponse<FriendRequest>::error(u"An error occurred. Please try again."_s);
}

QCoro::Task<ApiResponse<std::optional<FriendRequestStatus>>> FriendRequestService::getRequestStatus(QString otherUserId,
                                                                                                    QString token)
{
    using Result = std::optional<FriendRequestStatus>;
    const auto segment = PathSegment::encode(otherUserId);
    if (!segment)
        co_return ApiResponse<Result>::error(u"Invalid user id"_s);
    auto call = get<Result>(
        u"friend-request/status/"_s + *segment,
        [](const QJsonObject &json) -> Result {
            const auto status = JsonRead::text(json, u"status"_s);
            if (!status)
                return std::nullopt;
            return friendRequestStatusFromString(*status);
        },
        token);
    co_return co_await std::move(call);
}

QCoro::Task<ApiResponse<FriendsListResponse>> FriendRequestService::getFriends(QString token)
{
    auto call = get<FriendsListResponse>(u"friends"_s, &FriendsListResponse::fromJson, token);
    co_return co_await std::move(call);
}

} // namespace tovana
