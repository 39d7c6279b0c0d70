#include "session_remote_data_source.h"

#include "data_source_exception.h"
#include "foundation/api_error.h"
#include "remote_headers.h"

#include "foundation/network_failure.h"
#include "foundation/ordered_json.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace tovana::chatpackage {

SessionRemoteDataSourceImpl::SessionRemoteDataSourceImpl(QString baseUrl, TokenSource tokenSource)
    : _baseUrl(std::move(baseUrl))
    , _tokenSource(std::move(tokenSource))
{
}

QCoro::Task<SessionDTO> SessionRemoteDataSourceImpl::createDailySession(QString userId)
{
    const QUrl url(_baseUrl + u"/createDailySession"_s);
    const HttpHeaders headers = remoteHeaders(_tokenSource ? _tokenSource() : QString());
    const QByteArray body = orderedJsonObject({{u"user_id"_s, userId}});
    const ApiRequest request{QByteArrayLiteral("POST"), url, headers, body};
    auto task = RequestPipeline::send(request, kRemotePolicy);
    const HttpResponse response = co_await std::move(task);
    // Only 200 carries the session; the status goes up with the failure.
    if (!kOnlyOk.accepts(response.statusCode))
        throw DataSourceException(u"Failed to create daily session: %1"_s.arg(response.statusCode));

    QJsonParseError error{};
    const auto document = QJsonDocument::fromJson(response.body, &error);
    if (error.error != QJsonParseError::NoError)
        throw FormatException(error.errorString());
    if (!document.isObject())
        throw FormatException(u"The session reply is not a JSON object"_s);
    auto object = document.object();
    // The backend answers either with the record itself or with the record
    // under "session"; read the wrapped one rather than an empty session.
    if (!object.contains(u"session_id"_s) && object.value(u"session"_s).isObject())
        object = object.value(u"session"_s).toObject();
    SessionDTO dto = SessionDTO::fromJson(object);
    co_return dto;
}

} // namespace tovana::chatpackage
