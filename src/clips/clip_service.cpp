/*
 * Turns each clip action into one HTTP call on the base service. Most actions come as a pair: the
 * overload with a token builds the path and body, and the one without obtains the token through
 * withSignedInToken() and then calls the first. Clip POSTs share _clipPost(), while GET and DELETE
 * calls on a clip build their path with clipPath() directly. An id that cannot be encoded as a
 * path segment ends the call with kInvalidId before a request is made.
 */
#include "clip_service.h"

#include "foundation/path_segment.h"
#include "foundation/signed_in_request.h"
#include "foundation/token_provider.h"
#include "platform/service_parts.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcClipService, "tovana.clips.service")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
// The parser for calls whose answer is handed on as plain JSON, where the request functions still
// expect a conversion.
QJsonObject identity(const QJsonObject &object)
{
    return object;
}

std::optional<QString> clipPath(const QString &clipId, const QString &action)
{
    const auto segment = PathSegment::encode(clipId);
    if (!segment) {
        // The log line leaves the refused id out.
        qCDebug(lcClipService).noquote() << u"ClipService: refused a clip id that is not one path segment"_s;
        return std::nullopt;
    }
    // Both values go into one arg() call, which replaces in a single pass. With chained calls, an
    // encoded id holding %2B would have its %2 taken for the second place marker.
    return u"video/clips/%1/%2"_s.arg(*segment, action);
}
} // namespace

ClipService &ClipService::instance()
{
    // The constructor is private, so std::make_unique cannot reach it; a lambda inside this member
    // function can.
    return ServiceParts::current().get<ClipService>([] { return std::unique_ptr<ClipService>(new ClipService()); });
}

QCoro::Task<ApiResponse<ClipFeedResponse>> ClipService::getFeed(std::optional<QString> nextToken, QString token)
{
    QueryParams query{{u"limit"_s, QString::number(kFeedPageSize)}};
    // An absent or empty token asks for the first page, and the parameter is then left out: the
    // query is just limit=20.
    if (nextToken && !nextToken->isEmpty())
        query.insert(u"next_token"_s, *nextToken);
    auto call = get<ClipFeedResponse>(u"video/clips/feed/v2"_s, &ClipFeedResponse::fromJson, token, query);
    co_return co_await std::move(call);
}

QCoro::Task<ApiResponse<QList<ClipItem>>> ClipService::getClipsForRoom(QString roomId, QString token)
{
    const auto segment = PathSegment::encode(roomId);
    if (!segment)
        co_return ApiResponse<QList<ClipItem>>::error(kInvalidId);
    // Only the "clips" value of the answer is read; when the key is missing, clipsFromJson()
    // receives an undefined value.
    auto call = get<QList<ClipItem>>(
        u"video/clips/room/"_s + *segment,
        [](const QJsonObject &json) { return clipsFromJson(json.value(u"clips"_s)); }, token);
    co_return co_await std::move(call);
}

// Strings and body are taken by value, so they live in the coroutine's frame and callers may pass
// temporaries.
QCoro::Task<ApiResponse<QJsonObject>> ClipService::_clipPost(QString clipId, QString action, QJsonObject body,
                                                             QString token)
{
    const auto path = clipPath(clipId, action);
    if (!path)
        co_return ApiResponse<QJsonObject>::error(kInvalidId);
    auto call = post<QJsonObject>(*path, body, &identity, token);
    co_return co_await std::move(call);
}

QCoro::Task<ApiResponse<QJsonObject>> ClipService::trackImpression(QString clipId, QString creatorUserId,
                                                                   std::optional<QString> impressionId, QString token)
{
    QJsonObject body{{u"creator_user_id"_s, creatorUserId}};
    // Without an impression id the key is left out of the body, not sent as null; trackView() and
    // likeClip() do the same. For clip "abc" the request is POST video/clips/abc/impression.
    if (impressionId)
        body.insert(u"impression_id"_s, *impressionId);
    auto call = _clipPost(clipId, u"impression"_s, body, token);
    co_return co_await std::move(call);
}

QCoro::Task<ApiResponse<QJsonObject>> ClipService::trackView(QString clipId, std::optional<QString> impressionId,
                                                             QString token, qint64 watchMs, double completionRate)
{
    // Watch time is in milliseconds, and both numbers are sent as given, without rounding or
    // capping here.
    QJsonObject body{{u"watch_ms"_s, watchMs}, {u"completion_rate"_s, completionRate}};
    if (impressionId)
        body.insert(u"impression_id"_s, *impressionId);
    auto call = _clipPost(clipId, u"view"_s, body, token);
    co_return co_await std::move(call);
}

QCoro::Task<ApiResponse<QJsonObject>> ClipService::likeClip(QString clipId, std::optional<QString> impressionId,
                                                            QString token)
{
    // The body stays an empty object when there is no impression id.
    QJsonObject body;
    if (impressionId)
        body.insert(u"impression_id"_s, *impressionId);
    auto call = _clipPost(clipId, u"like"_s, body, token);
    co_return co_await std::move(call);
}

QCoro::Task<ApiResponse<QJsonObject>> ClipService::unlikeClip(QString clipId, QString token)
{
    // Same path as likeClip(), told apart by the DELETE method, which is why _clipPost() is not
    // used. No impression id goes with it.
    const auto path = clipPath(clipId, u"like"_s);
    if (!path)
        co_return ApiResponse<QJsonObject>::error(kInvalidId);
    auto call = deleteRequest<QJsonObject>(*path, &identity, token);
    co_return co_await std::move(call);
}

QCoro::Task<ApiResponse<QJsonObject>> ClipService::markNotInterested(QString clipId, QString token)
{
    auto call = _clipPost(clipId, u"not-interested"_s, QJsonObject(), token);
    co_return co_await std::move(call);
}

QCoro::Task<ApiResponse<QJsonObject>> ClipService::hideCreator(QString clipId, QString token)
{
    // The creator is named only through the clip: the request carries the clip's id in its path
    // and an empty body.
    auto call = _clipPost(clipId, u"hide-creator"_s, QJsonObject(), token);
    co_return co_await std::move(call);
}

QCoro::Task<ApiResponse<QJsonObject>> ClipService::updateConsent(QString clipId, bool approved, QString token)
{
    // Approving and declining use the same endpoint and differ only in this boolean.
    auto call = _clipPost(clipId, u"consent"_s, QJsonObject{{u"approved"_s, approved}}, token);
    co_return co_await std::move(call);
}

QCoro::Task<ApiResponse<QJsonObject>> ClipService::getExportUrl(QString clipId, QString token)
{
    // The answer is passed on as raw JSON, so finding the address in it is left to the caller.
    const auto path = clipPath(clipId, u"export-url"_s);
    if (!path)
        co_return ApiResponse<QJsonObject>::error(kInvalidId);
    auto call = get<QJsonObject>(*path, &identity, token);
    co_return co_await std::move(call);
}

QCoro::Task<ApiResponse<ClipFeedResponse>> ClipService::getFeed(std::optional<QString> nextToken)
{
    // The extra token argument selects the other overload; without it this function would call
    // itself. The lambda copies nextToken, since it may run after this function has returned.
    return withSignedInToken<ClipFeedResponse>(
        TokenProvider::instance(), [this, nextToken](const QString &token) { return getFeed(nextToken, token); });
}

QCoro::Task<ApiResponse<QList<ClipItem>>> ClipService::getClipsForRoom(QString roomId)
{
    // The room id is checked only inside the inner call, so a signed-out person gets SignedOut
    // even for an id that would be refused.
    return withSignedInToken<QList<ClipItem>>(
        TokenProvider::instance(), [this, roomId](const QString &token) { return getClipsForRoom(roomId, token); });
}

QCoro::Task<ApiResponse<QJsonObject>> ClipService::trackImpression(QString clipId, QString creatorUserId,
                                                                   std::optional<QString> impressionId)
{
    return withSignedInToken<QJsonObject>(TokenProvider::instance(),
                                          [this, clipId, creatorUserId, impressionId](const QString &token) {
                                              return trackImpression(clipId, creatorUserId, impressionId, token);
                                          });
}

QCoro::Task<ApiResponse<QJsonObject>> ClipService::trackView(QString clipId, std::optional<QString> impressionId,
                                                             qint64 watchMs, double completionRate)
{
    return withSignedInToken<QJsonObject>(TokenProvider::instance(),
                                          [this, clipId, impressionId, watchMs, completionRate](const QString &token) {
                                              // The token is the third argument here, ahead of the
                                              // two numbers, while the other calls take it last.
                                              return trackView(clipId, impressionId, token, watchMs, completionRate);
                                          });
}

QCoro::Task<ApiResponse<QJsonObject>> ClipService::likeClip(QString clipId, std::optional<QString> impressionId)
{
    return withSignedInToken<QJsonObject>(
        TokenProvider::instance(),
        [this, clipId, impressionId](const QString &token) { return likeClip(clipId, impressionId, token); });
}

QCoro::Task<ApiResponse<QJsonObject>> ClipService::unlikeClip(QString clipId)
{
    return withSignedInToken<QJsonObject>(TokenProvider::instance(),
                                          [this, clipId](const QString &token) { return unlikeClip(clipId, token); });
}

QCoro::Task<ApiResponse<QJsonObject>> ClipService::markNotInterested(QString clipId)
{
    return withSignedInToken<QJsonObject>(
        TokenProvider::instance(), [this, clipId](const QString &token) { return markNotInterested(clipId, token); });
}

QCoro::Task<ApiResponse<QJsonObject>> ClipService::hideCreator(QString clipId)
{
    return withSignedInToken<QJsonObject>(TokenProvider::instance(),
                                          [this, clipId](const QString &token) { return hideCreator(clipId, token); });
}

QCoro::Task<ApiResponse<QJsonObject>> ClipService::updateConsent(QString clipId, bool approved)
{
    // ClipRequestAnswers uses this overload and relies on the SignedOut reason to end quietly,
    // without an error message.
    return withSignedInToken<QJsonObject>(TokenProvider::instance(), [this, clipId, approved](const QString &token) {
        return updateConsent(clipId, approved, token);
    });
}

QCoro::Task<ApiResponse<QJsonObject>> ClipService::getExportUrl(QString clipId)
{
    return withSignedInToken<QJsonObject>(TokenProvider::instance(),
                                          [this, clipId](const QString &token) { return getExportUrl(clipId, token); });
}

} // namespace tovana
