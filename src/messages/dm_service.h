#pragma once

#include "dm_records.h"

#include "foundation/api_response.h"
#include "foundation/base_api_service.h"

#include <QCoroTask>
#include <QStringList>

#include <optional>
#include <variant>

namespace tovana {

// The client of the backend's direct-message endpoints. Stateless; every
// call returns an ApiResponse and never raises, takes the bearer token last,
// does not refresh an expired one ("Token expired") and follows the base's
// schedule and texts (four attempts of 15 s, 2, 4 and 6 s apart).
//
// Ids that go into a path (channel, message) must stay one segment: one
// that could leave it ("/", "?", "#", ".", "..") is refused with "Invalid
// channel id" or "Invalid message id" before anything is sent. A reaction's
// emoji is percent-encoded as UTF-8, never refused.
//
// Posts that create something (a channel, a message, a reaction) carry one
// "Idempotency-Key" across their attempts, so a retry after a lost answer
// creates nothing twice.
class DMService : public BaseApiService
{
public:
    // The data of the calls whose answer carries nothing the caller reads.
    using Nothing = std::monostate;
    static inline const QString kIdempotencyHeader = QStringLiteral("Idempotency-Key");

    static DMService &instance();

    // Makes the person a user of the messaging service; {} without a name.
    QCoro::Task<ApiResponse<DMUserInfo>> registerDMUser(std::optional<QString> displayName, QString token);
    // Credentials for one attempt to open the realtime socket.
    QCoro::Task<ApiResponse<DMWebSocketCredentials>> getWebSocketCredentials(QString token);
    // The first page only. This list and a channel's messages can be long:
    // both are decoded off the caller's thread.
    QCoro::Task<ApiResponse<GetChannelsResponse>> getChannels(QString token);
    QCoro::Task<ApiResponse<DMChannel>> createChannel(bool isGroupChat, QStringList participantIds, QString token,
                                                      std::optional<QString> name = std::nullopt);
    // The one-to-one channel with that person; the backend answers with the
    // existing one when there is one.
    QCoro::Task<ApiResponse<DMChannel>> getOrCreateDirectChannel(QString otherUserId, QString token);
    // Newest first.
    QCoro::Task<ApiResponse<GetMessagesResponse>> getMessages(QString channelId, QString token);
    QCoro::Task<ApiResponse<DMMessage>> sendMessage(QString channelId, QString content, QString token);
    // expectedLastEditedAt: the message's edited time as received
    // (DMMessage::editedAtIso), none for a message never edited; the backend
    // refuses the edit when the message was edited meanwhile.
    QCoro::Task<ApiResponse<DMMessage>> editMessage(QString channelId, QString newContent,
                                                    std::optional<QString> expectedLastEditedAt, QString messageId,
                                                    QString token);
    QCoro::Task<ApiResponse<Nothing>> addReaction(QString channelId, QString emoji, QString messageId, QString token);
    QCoro::Task<ApiResponse<Nothing>> removeReaction(QString channelId, QString emoji, QString messageId,
                                                     QString token);
    // The upload-address replies carry "upload_url" (PUT the bytes there with
    // the same content type) and "public_url" (what the message carries).
    QCoro::Task<ApiResponse<QJsonObject>> getImageUploadUrl(QString channelId, QString contentType, QString token);
    // The content type is always "audio/mp4"; the duration is sent as a real
    // number (7.0).
    QCoro::Task<ApiResponse<QJsonObject>> getAudioUploadUrl(QString channelId, QString token, double durationSeconds);
    // The reply's "transcript" (missing or null: empty) is the caller's to read.
    QCoro::Task<ApiResponse<QJsonObject>> transcribeAudio(QString audioUrl, QString token);

    // The same calls for the signed-in person, with the stored token; without
    // one nothing is sent and the answer is the SignedOut failure.
    QCoro::Task<ApiResponse<DMUserInfo>> registerDMUser(std::optional<QString> displayName);
    QCoro::Task<ApiResponse<GetChannelsResponse>> getChannels();
    // createChannel() of a group chat.
    QCoro::Task<ApiResponse<DMChannel>> createGroupChannel(QStringList participantIds, std::optional<QString> name);
    QCoro::Task<ApiResponse<DMChannel>> getOrCreateDirectChannel(QString otherUserId);
    QCoro::Task<ApiResponse<GetMessagesResponse>> getMessages(QString channelId);
    QCoro::Task<ApiResponse<DMMessage>> sendMessage(QString channelId, QString content);
    QCoro::Task<ApiResponse<DMMessage>> editMessage(QString channelId, QString newContent,
                                                    std::optional<QString> expectedLastEditedAt, QString messageId);
    QCoro::Task<ApiResponse<Nothing>> addReaction(QString channelId, QString emoji, QString messageId);
    QCoro::Task<ApiResponse<Nothing>> removeReaction(QString channelId, QString emoji, QString messageId);
    QCoro::Task<ApiResponse<QJsonObject>> getImageUploadUrl(QString channelId, QString contentType);
    QCoro::Task<ApiResponse<QJsonObject>> getAudioUploadUrl(QString channelId, double durationSeconds);
    QCoro::Task<ApiResponse<QJsonObject>> transcribeAudio(QString audioUrl);

    // "dm/channel/<id>/message/<id>", or none when an id is not one segment.
    [[nodiscard]] static std::optional<QString> messagePath(const QString &channelId, const QString &messageId);

private:
    DMService() = default;

    [[nodiscard]] static HttpHeaders idempotencyHeaders();
};

} // namespace tovana
