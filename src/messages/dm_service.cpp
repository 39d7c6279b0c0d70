/*
 * Makes the HTTP requests for direct messages: channels, messages, reactions, uploads,
 * transcription and the socket's credentials. The methods taking a token build the path and body
 * and pass them, with a decoder that is often a record's fromJson, to the request helpers. Those
 * without a token wrap the first kind in withSignedInToken, which supplies the token from
 * TokenProvider. An id that goes into a path is encoded first, and a refused one ends the call
 * with an error response before any request. No message, channel or token is kept between calls.
 */
#include "dm_service.h"

#include "foundation/path_segment.h"
#include "foundation/signed_in_request.h"
#include "foundation/token_provider.h"
#include "platform/service_parts.h"

#include <cmath>

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QLoggingCategory>
#include <QUrl>
#include <QUuid>

// The debug lines below name channel, message and user ids. Message text, emoji, tokens and the
// voice note's address stay out of them; keep it so when adding one.
Q_LOGGING_CATEGORY(lcDMService, "tovana.messages")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
// A template because each coroutine returns its own response type. The text names the kind of id,
// as in "Invalid channel id", and not the refused value.
template<typename T>
ApiResponse<T> refusedId(const QString &what)
{
    return ApiResponse<T>::error(u"Invalid %1 id"_s.arg(what));
}

// The decoder for calls whose answer carries nothing the caller needs; it looks at no member, so
// it cannot fail on the body's content.
DMService::Nothing ignoreBody(const QJsonObject &)
{
    return {};
}

QByteArray jsonString(const QString &text)
{
    // The text is wrapped in an array to let QJsonDocument do the escaping, then the two brackets
    // are cut off: a"b becomes ["a\"b"] and then "a\"b". The compact form matters, since the
    // indented one puts line breaks and spaces inside the brackets, which the cut would leave in.
    const auto wrapped = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

// A real number always with a fraction or an exponent: 7 is "7.0", 7.25 is
// "7.25". JSON has no infinity or NaN; a duration that is neither is 0.0.
QByteArray realNumber(double value)
{
    if (!std::isfinite(value))
        return "0.0";
    // The shortest form that reads back as the same double, so 7.25 does not grow a tail of
    // digits.
    auto text = QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
    // The exponent is tested too: a large value comes out as "1e+20", and adding ".0" to that
    // would not be valid JSON.
    if (!text.contains('.') && !text.contains('e'))
        text += ".0";
    return text;
}
} // namespace

DMService &DMService::instance()
{
    // The object is looked up in the current ServiceParts, with the lambda as the way to make one;
    // no static is held here.
    return ServiceParts::current().get<DMService>([] { return std::unique_ptr<DMService>(new DMService()); });
}

// A new random key for each call. Two sends of the same text are therefore two messages, while the
// headers of one request keep one key. Creating a channel, sending a message and adding a reaction
// carry it; the other requests here do not.
HttpHeaders DMService::idempotencyHeaders()
{
    return {{kIdempotencyHeader, QUuid::createUuid().toString(QUuid::WithoutBraces)}};
}

// Gives no path when either id is refused, without saying which; callers find that out with
// PathSegment::isSafe.
std::optional<QString> DMService::messagePath(const QString &channelId, const QString &messageId)
{
    const auto channel = PathSegment::encode(channelId);
    const auto message = PathSegment::encode(messageId);
    if (!channel || !message)
        return std::nullopt;
    // Both values go into one arg() call on purpose. Encoded ids can contain sequences such as
    // "%20", and a second, chained arg() could take the "%2" in the first id for its own
    // placeholder. The ids "c1" and "m1" give "dm/channel/c1/message/m1".
    return u"dm/channel/%1/message/%2"_s.arg(*channel, *message);
}

// Like the other coroutines here it takes its arguments by value: they are copied into the
// coroutine's frame and outlive the caller's temporaries while the request is waiting. A reference
// parameter could dangle after the first suspension.
QCoro::Task<ApiResponse<DMUserInfo>> DMService::registerDMUser(std::optional<QString> displayName, QString token)
{
    QJsonObject body;
    // Without a name the key is left out altogether, which differs from sending an empty one.
    if (displayName)
        body.insert(u"display_name"_s, *displayName);
    auto call = post<DMUserInfo>(u"dm/register-user"_s, body, &DMUserInfo::fromJson, token);
    co_return co_await std::move(call);
}

// There is no form without a token: the caller says whose credentials it wants. The answer holds
// secrets and is handed on without being logged or kept.
QCoro::Task<ApiResponse<DMWebSocketCredentials>> DMService::getWebSocketCredentials(QString token)
{
    auto call = get<DMWebSocketCredentials>(u"dm/websocket-credentials"_s, &DMWebSocketCredentials::fromJson, token);
    co_return co_await std::move(call);
}

QCoro::Task<ApiResponse<GetChannelsResponse>> DMService::getChannels(QString token)
{
    // The decoder runs away from the calling thread, so GetChannelsResponse::fromJson and the
    // records beneath it must not touch objects bound to that thread, such as widgets or other
    // QObjects. The same holds for getMessages.
    auto call = getDecodedOffThread<GetChannelsResponse>(u"dm/channels"_s, &GetChannelsResponse::fromJson, token);
    co_return co_await std::move(call);
}

// Serves both kinds of channel. The caller's list is sent as given: nothing here adds the
// signed-in person, removes duplicates or refuses an empty list.
QCoro::Task<ApiResponse<DMChannel>> DMService::createChannel(bool isGroupChat, QStringList participantIds,
                                                             QString token, std::optional<QString> name)
{
    const CreateChannelRequest request{participantIds, name, isGroupChat};
    auto call = post<DMChannel>(u"dm/channel/create"_s, request.toJson(), &DMChannel::fromJson, token,
                                idempotencyHeaders());
    co_return co_await std::move(call);
}

QCoro::Task<ApiResponse<DMChannel>> DMService::getOrCreateDirectChannel(QString otherUserId, QString token)
{
    qCDebug(lcDMService).noquote() << u"DMService: Creating/getting direct channel with "_s + otherUserId;
    // No search is made here: this is a plain creation with one participant and no name, and
    // finding an existing conversation is left to the backend. A caller cannot tell from this
    // method whether the channel is new.
    auto call = createChannel(false, {otherUserId}, token);
    co_return co_await std::move(call);
}

QCoro::Task<ApiResponse<GetMessagesResponse>> DMService::getMessages(QString channelId, QString token)
{
    // Encoding comes before the path is built because a raw "/" in an id would add a segment and
    // address something else.
    const auto segment = PathSegment::encode(channelId);
    if (!segment)
        co_return refusedId<GetMessagesResponse>(u"channel"_s);
    auto call = getDecodedOffThread<GetMessagesResponse>(u"dm/channel/%1/messages"_s.arg(*segment),
                                                         &GetMessagesResponse::fromJson, token);
    co_return co_await std::move(call);
}

// The content goes out unchanged, whether plain or structured. Calling this again after a failure
// makes a new idempotency key, so the backend cannot recognise the second call as a repeat by its
// key.
QCoro::Task<ApiResponse<DMMessage>> DMService::sendMessage(QString channelId, QString content, QString token)
{
    const auto segment = PathSegment::encode(channelId);
    if (!segment)
        co_return refusedId<DMMessage>(u"channel"_s);
    auto call = post<DMMessage>(u"dm/channel/%1/message"_s.arg(*segment), QJsonObject{{u"content"_s, content}},
                                &DMMessage::fromJson, token, idempotencyHeaders());
    co_return co_await std::move(call);
}

QCoro::Task<ApiResponse<DMMessage>> DMService::editMessage(QString channelId, QString newContent,
                                                           std::optional<QString> expectedLastEditedAt,
                                                           QString messageId, QString token)
{
    qCDebug(lcDMService).noquote() << u"DMService: Editing message %1 in channel %2"_s.arg(messageId, channelId);
    const auto path = messagePath(channelId, messageId);
    // messagePath failed, so at least one id is bad. If the channel id is safe, the message id
    // must be the cause; if both are bad, the channel is the one named.
    if (!path)
        co_return refusedId<DMMessage>(PathSegment::isSafe(channelId) ? u"message"_s : u"channel"_s);
    QJsonObject body{{u"content"_s, newContent}};
    // Expected to be the text from DMMessage::editedAtIso(), passed on untouched: a time parsed
    // and written again would lose its microseconds and no longer equal the backend's own. For a
    // message never edited the key is left out.
    if (expectedLastEditedAt)
        body.insert(u"expected_last_edited_at"_s, *expectedLastEditedAt);
    auto call = put<DMMessage>(*path, body, &DMMessage::fromJson, token);
    co_return co_await std::move(call);
}

QCoro::Task<ApiResponse<DMService::Nothing>> DMService::addReaction(QString channelId, QString emoji, QString messageId,
                                                                    QString token)
{
    qCDebug(lcDMService).noquote() << u"DMService: Adding a reaction to message %1 in channel %2"_s.arg(messageId,
                                                                                                        channelId);
    const auto path = messagePath(channelId, messageId);
    if (!path)
        co_return refusedId<Nothing>(PathSegment::isSafe(channelId) ? u"message"_s : u"channel"_s);
    // The emoji travels in the JSON body here, so it needs no path encoding, unlike in
    // removeReaction.
    auto call = post<Nothing>(*path + u"/reaction"_s, QJsonObject{{u"emoji"_s, emoji}}, &ignoreBody, token,
                              idempotencyHeaders());
    co_return co_await std::move(call);
}

QCoro::Task<ApiResponse<DMService::Nothing>> DMService::removeReaction(QString channelId, QString emoji,
                                                                       QString messageId, QString token)
{
    qCDebug(lcDMService).noquote() << u"DMService: Removing a reaction from message %1 in channel %2"_s.arg(messageId,
                                                                                                            channelId);
    const auto path = messagePath(channelId, messageId);
    if (!path)
        co_return refusedId<Nothing>(PathSegment::isSafe(channelId) ? u"message"_s : u"channel"_s);
    // An emoji is data, not an id: every byte outside the unreserved set is
    // percent-encoded, so even "/" or "." stays inside its segment.
    const auto segment = QString::fromLatin1(QUrl::toPercentEncoding(emoji));
    // Joined with + because the encoded emoji is full of percent signs. A thumbs-up, the UTF-8
    // bytes F0 9F 91 8D, ends the path as "%F0%9F%91%8D".
    auto call = deleteRequest<Nothing>(*path + u"/reaction/"_s + segment, &ignoreBody, token);
    co_return co_await std::move(call);
}

QCoro::Task<ApiResponse<QJsonObject>> DMService::getImageUploadUrl(QString channelId, QString contentType,
                                                                   QString token)
{
    qCDebug(lcDMService).noquote() << u"DMService: Getting an image upload address for channel "_s + channelId;
    // The channel id is a body value here and not part of the path, so it is not checked by
    // PathSegment and a malformed one is left for the backend to judge. The answer is returned as
    // the raw JSON object, and the caller picks out its members.
    auto call = post<QJsonObject>(u"dm/image/upload-url"_s,
                                  QJsonObject{{u"channel_id"_s, channelId}, {u"content_type"_s, contentType}},
                                  &BaseApiService::wholeObject, token);
    co_return co_await std::move(call);
}

// The token stands before the duration here, unlike in the other methods with a token-free twin,
// where it comes last or just before an optional name.
QCoro::Task<ApiResponse<QJsonObject>> DMService::getAudioUploadUrl(QString channelId, QString token,
                                                                   double durationSeconds)
{
    qCDebug(lcDMService).noquote() << u"DMService: Getting an audio upload address for channel "_s + channelId;
    // QJsonDocument writes a whole double without its fraction (7), and the
    // backend reads the duration as a real number: the body is written here.
    const QByteArray body = "{\"channel_id\":" + jsonString(channelId) + ",\"duration_seconds\":"
                            + realNumber(durationSeconds) + ",\"content_type\":\"audio/mp4\"}";
    // The bytes are already JSON and must not pass through QJsonDocument again, or the fraction
    // would be lost. Channel "c1" and 7 seconds give
    // {"channel_id":"c1","duration_seconds":7.0,"content_type":"audio/mp4"}.
    auto call = postEncoded<QJsonObject>(u"dm/audio/upload-url"_s, body, &BaseApiService::wholeObject, token);
    co_return co_await std::move(call);
}

QCoro::Task<ApiResponse<QJsonObject>> DMService::transcribeAudio(QString audioUrl, QString token)
{
    qCDebug(lcDMService).noquote() << u"DMService: Transcribing a voice note"_s;
    auto call = post<QJsonObject>(u"dm/audio/transcribe"_s, QJsonObject{{u"audio_url"_s, audioUrl}},
                                  &BaseApiService::wholeObject, token);
    co_return co_await std::move(call);
}

// Not a coroutine itself: it returns the task that withSignedInToken makes. The lambda copies the
// arguments because it may run after this method has returned, but it holds only a pointer to the
// service, which must outlive the task.
QCoro::Task<ApiResponse<DMUserInfo>> DMService::registerDMUser(std::optional<QString> displayName)
{
    return withSignedInToken<DMUserInfo>(TokenProvider::instance(), [this, displayName](const QString &token) {
        return registerDMUser(displayName, token);
    });
}

QCoro::Task<ApiResponse<GetChannelsResponse>> DMService::getChannels()
{
    return withSignedInToken<GetChannelsResponse>(TokenProvider::instance(),
                                                  [this](const QString &token) { return getChannels(token); });
}

// Reaches createChannel with the group flag set; the one-to-one case goes through
// getOrCreateDirectChannel, so callers without a token do not pass the flag themselves.
QCoro::Task<ApiResponse<DMChannel>> DMService::createGroupChannel(QStringList participantIds,
                                                                  std::optional<QString> name)
{
    return withSignedInToken<DMChannel>(TokenProvider::instance(), [this, participantIds, name](const QString &token) {
        return createChannel(true, participantIds, token, name);
    });
}

QCoro::Task<ApiResponse<DMChannel>> DMService::getOrCreateDirectChannel(QString otherUserId)
{
    return withSignedInToken<DMChannel>(TokenProvider::instance(), [this, otherUserId](const QString &token) {
        return getOrCreateDirectChannel(otherUserId, token);
    });
}

QCoro::Task<ApiResponse<GetMessagesResponse>> DMService::getMessages(QString channelId)
{
    return withSignedInToken<GetMessagesResponse>(
        TokenProvider::instance(), [this, channelId](const QString &token) { return getMessages(channelId, token); });
}

QCoro::Task<ApiResponse<DMMessage>> DMService::sendMessage(QString channelId, QString content)
{
    return withSignedInToken<DMMessage>(TokenProvider::instance(), [this, channelId, content](const QString &token) {
        // The idempotency key is made inside the called overload, so each run of this lambda would
        // carry a new one.
        return sendMessage(channelId, content, token);
    });
}

// Content and message id are both QString, so the compiler does not notice them swapped; mind that
// the message id comes last. The reaction methods have the same trap with the emoji.
QCoro::Task<ApiResponse<DMMessage>> DMService::editMessage(QString channelId, QString newContent,
                                                           std::optional<QString> expectedLastEditedAt,
                                                           QString messageId)
{
    return withSignedInToken<DMMessage>(TokenProvider::instance(), [this, channelId, newContent, expectedLastEditedAt,
                                                                    messageId](const QString &token) {
        return editMessage(channelId, newContent, expectedLastEditedAt, messageId, token);
    });
}

QCoro::Task<ApiResponse<DMService::Nothing>> DMService::addReaction(QString channelId, QString emoji, QString messageId)
{
    return withSignedInToken<Nothing>(TokenProvider::instance(),
                                      [this, channelId, emoji, messageId](const QString &token) {
                                          return addReaction(channelId, emoji, messageId, token);
                                      });
}

QCoro::Task<ApiResponse<DMService::Nothing>> DMService::removeReaction(QString channelId, QString emoji,
                                                                       QString messageId)
{
    // The raw emoji is captured; it is encoded once, in the overload with the token. Encoding it
    // here as well would turn each "%" into "%25".
    return withSignedInToken<Nothing>(TokenProvider::instance(),
                                      [this, channelId, emoji, messageId](const QString &token) {
                                          return removeReaction(channelId, emoji, messageId, token);
                                      });
}

QCoro::Task<ApiResponse<QJsonObject>> DMService::getImageUploadUrl(QString channelId, QString contentType)
{
    return withSignedInToken<QJsonObject>(TokenProvider::instance(),
                                          [this, channelId, contentType](const QString &token) {
                                              return getImageUploadUrl(channelId, contentType, token);
                                          });
}

QCoro::Task<ApiResponse<QJsonObject>> DMService::getAudioUploadUrl(QString channelId, double durationSeconds)
{
    return withSignedInToken<QJsonObject>(TokenProvider::instance(),
                                          [this, channelId, durationSeconds](const QString &token) {
                                              // The order changes between the two forms: the token
                                              // goes in the middle, before the duration.
                                              return getAudioUploadUrl(channelId, token, durationSeconds);
                                          });
}

// Takes the audio's address, not its bytes, so the recording has to be uploaded before this is
// called.
QCoro::Task<ApiResponse<QJsonObject>> DMService::transcribeAudio(QString audioUrl)
{
    return withSignedInToken<QJsonObject>(
        TokenProvider::instance(), [this, audioUrl](const QString &token) { return transcribeAudio(audioUrl, token); });
}

} // namespace tovana
