#pragma once

#include "clip_models.h"

#include "foundation/api_response.h"
#include "foundation/base_api_service.h"

#include <QJsonObject>
#include <QList>

#include <QCoroTask>

#include <optional>

namespace tovana {

// The client of the backend's clip endpoints: a room's clips, the feed, and
// what a person does with a clip (impressions, views, likes, hiding, consent,
// the export address). One shared instance; every call returns an
// ApiResponse and never raises. Clip and room ids come from other people's
// records, so one that could leave its path segment is refused unsent.
class ClipService : public BaseApiService
{
public:
    static constexpr int kFeedPageSize = 20;

    static ClipService &instance();

    QCoro::Task<ApiResponse<ClipFeedResponse>> getFeed(std::optional<QString> nextToken, QString token);
    QCoro::Task<ApiResponse<QList<ClipItem>>> getClipsForRoom(QString roomId, QString token);
    QCoro::Task<ApiResponse<QJsonObject>> trackImpression(QString clipId, QString creatorUserId,
                                                          std::optional<QString> impressionId, QString token);
    QCoro::Task<ApiResponse<QJsonObject>> trackView(QString clipId, std::optional<QString> impressionId, QString token,
                                                    qint64 watchMs, double completionRate);
    QCoro::Task<ApiResponse<QJsonObject>> likeClip(QString clipId, std::optional<QString> impressionId, QString token);
    QCoro::Task<ApiResponse<QJsonObject>> unlikeClip(QString clipId, QString token);
    QCoro::Task<ApiResponse<QJsonObject>> markNotInterested(QString clipId, QString token);
    QCoro::Task<ApiResponse<QJsonObject>> hideCreator(QString clipId, QString token);
    QCoro::Task<ApiResponse<QJsonObject>> updateConsent(QString clipId, bool approved, QString token);
    QCoro::Task<ApiResponse<QJsonObject>> getExportUrl(QString clipId, QString token);

    // The same calls for the signed-in person, with the stored token; without
    // one nothing is sent and the answer is the SignedOut failure.
    QCoro::Task<ApiResponse<ClipFeedResponse>> getFeed(std::optional<QString> nextToken);
    QCoro::Task<ApiResponse<QList<ClipItem>>> getClipsForRoom(QString roomId);
    QCoro::Task<ApiResponse<QJsonObject>> trackImpression(QString clipId, QString creatorUserId,
                                                          std::optional<QString> impressionId);
    QCoro::Task<ApiResponse<QJsonObject>> trackView(QString clipId, std::optional<QString> impressionId, qint64 watchMs,
                                                    double completionRate);
    QCoro::Task<ApiResponse<QJsonObject>> likeClip(QString clipId, std::optional<QString> impressionId);
    QCoro::Task<ApiResponse<QJsonObject>> unlikeClip(QString clipId);
    QCoro::Task<ApiResponse<QJsonObject>> markNotInterested(QString clipId);
    QCoro::Task<ApiResponse<QJsonObject>> hideCreator(QString clipId);
    QCoro::Task<ApiResponse<QJsonObject>> updateConsent(QString clipId, bool approved);
    QCoro::Task<ApiResponse<QJsonObject>> getExportUrl(QString clipId);

    static inline const QString kInvalidId = QStringLiteral("Invalid clip or room id");

private:
    ClipService() = default;
    // POST "video/clips/<id>/<action>" with the body.
    QCoro::Task<ApiResponse<QJsonObject>> _clipPost(QString clipId, QString action, QJsonObject body, QString token);
};

} // namespace tovana
