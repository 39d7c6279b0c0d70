/*
 * Talks to the chat backend: an awaited GET loads a session's history, and a streamed request is
 * handed to ChatSSEClient. Both ask the token source anew on each call and use an empty token when
 * there is no source. History problems leave as exceptions for the caller to translate, while the
 * streamed request reports its failures as events.
 */
#include "chat_remote_data_source.h"

#include "data_source_exception.h"
#include "foundation/api_error.h"
#include "remote_headers.h"

#include "foundation/network_failure.h"
#include "platform/clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace tovana::chatpackage {

ChatRemoteDataSourceImpl::ChatRemoteDataSourceImpl(QString baseUrl, TokenSource tokenSource)
    : _baseUrl(std::move(baseUrl))
    , _tokenSource(std::move(tokenSource))
{
}

QCoro::Task<QList<MessageDTO>> ChatRemoteDataSourceImpl::getChatHistory(QString sessionId)
{
    QUrl url(_baseUrl + u"/getChatHistory"_s);
    // The id is encoded before it enters the query: "a&b" becomes "a%26b" and cannot start a
    // second parameter.
    url.setQuery(u"session_id="_s + QString::fromLatin1(QUrl::toPercentEncoding(sessionId)));
    const HttpHeaders headers = remoteHeaders(_tokenSource ? _tokenSource() : QString());
    const ApiRequest request{QByteArrayLiteral("GET"), url, headers, std::nullopt};
    auto task = RequestPipeline::send(request, kRemotePolicy);
    const HttpResponse response = co_await std::move(task);
    // Only 200 carries the history; the status goes up with the failure.
    if (!kOnlyOk.accepts(response.statusCode))
        throw DataSourceException(u"Failed to get chat history: %1"_s.arg(response.statusCode));

    QJsonParseError error{};
    const auto document = QJsonDocument::fromJson(response.body, &error);
    if (error.error != QJsonParseError::NoError)
        throw FormatException(error.errorString());
    if (!document.isObject())
        throw FormatException(u"The history reply is not a JSON object"_s);
    const auto items = document.object().value(u"items"_s);
    QList<MessageDTO> messages;
    // A missing or null list means an empty history, not an error; any other value that is not an
    // array throws below.
    if (items.isUndefined() || items.isNull())
        co_return messages;
    if (!items.isArray())
        throw FormatException(u"\"items\" is not a list"_s);
    // One malformed item fails the whole call, so the caller never receives a partial history.
    for (const auto &item : items.toArray()) {
        if (!item.isObject())
            throw FormatException(u"A history item is not a JSON object"_s);
        messages.append(MessageDTO::fromJson(item.toObject()));
    }
    co_return messages;
}

core::EventStream<StreamEvent> ChatRemoteDataSourceImpl::sendMessageStreaming(QString message, QString sessionId,
                                                                              QString userId)
{
    // Token and timestamp are taken when this method is called, not when the stream is listened
    // to; listening twice to one stream sends the same values again.
    const QString token = _tokenSource ? _tokenSource() : QString();
    const ChatSSEClient client(_baseUrl, token);
    // The backend reads local time with a fractional part and no zone.
    const auto timestamp = Clock::instance().now().toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s);
    const JsonMembers body{{u"session_id"_s, sessionId},
                           {u"message"_s, message},
                           {u"user_id"_s, userId},
                           {u"language"_s, u"en"_s},
                           {u"communication_mode"_s, u"text"_s},
                           {u"timestamp"_s, timestamp},
                           {u"stream"_s, true}};
    // The client is a local that dies on return. That works because stream() copies the address,
    // token and encoded body into the stream it returns.
    return client.stream(body, kStreamEndpoint);
}

} // namespace tovana::chatpackage
