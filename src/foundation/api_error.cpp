/*
 * Sorts the outcome of a request into an ApiError. HTTP answers go through fromResponse(), which
 * combines kindOfStatus(), messageOf() and reasonOf(). Raised exceptions go through
 * fromException(), which finds the type with fromRaised() and may then add a reason from the
 * description. StatusTable::refusal() uses the same status mapping for clients that keep a table
 * of their own. No state is kept between calls.
 */
#include "api_error.h"

#include "json_read.h"
#include "network_failure.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
// A protocol failure has no status of its own; a proxy or gateway that broke
// the exchange often names one in the description ("... 502 ...").
int statusNamedIn(const QString &description)
{
    // The bound keeps i + 2 inside the text, so a description shorter than three characters skips
    // the loop. "Bad gateway: 502 received" gives 502.
    for (qsizetype i = 0; i + 3 <= description.size(); ++i) {
        if (description[i].isDigit() && description[i + 1].isDigit() && description[i + 2].isDigit())
            return description.mid(i, 3).toInt();
    }
    return 0;
}
} // namespace

ApiError::Kind ReplyMapper::kindOfStatus(int status)
{
    switch (status) {
    case 400:
        return ApiError::Kind::BadRequest;
    case 401:
        return ApiError::Kind::Unauthorized;
    case 403:
        return ApiError::Kind::Forbidden;
    case 404:
        return ApiError::Kind::NotFound;
    case 500:
    case 502:
    case 503:
        return ApiError::Kind::Server;
    // 429 and 504 land here as plain Status.
    default:
        return ApiError::Kind::Status;
    }
}

std::optional<ApiError::Kind> StatusTable::refusal(int status) const
{
    if (accepts(status))
        return std::nullopt;
    // With a table of {200}, 204 gives Kind::Status and 404 gives Kind::NotFound.
    return ReplyMapper::isSuccess(status) ? ApiError::Kind::Status : ReplyMapper::kindOfStatus(status);
}

ApiError::Reason ReplyMapper::reasonOf(ApiError::Kind kind, const QString &message)
{
    // Relies on the order of Kind: the values before BadRequest stand for requests without a
    // usable HTTP answer, so a new kind must be put on the right side of it.
    if (kind < ApiError::Kind::BadRequest)
        return ApiError::Reason::None;
    // The backend marks these answers by their words alone.
    if (kind == ApiError::Kind::Unauthorized && message.contains(u"Invalid token"_s))
        return ApiError::Reason::InvalidToken;
    // This phrase counts for each HTTP kind and in any letter case, while "Invalid token" above is
    // matched exactly and for a 401 alone.
    if (message.contains(u"failed to load conversation"_s, Qt::CaseInsensitive))
        return ApiError::Reason::ConversationNotLoaded;
    return ApiError::Reason::None;
}

std::optional<ApiError> ReplyMapper::fromResponse(const HttpResponse &response, const QStringList &messageKeys,
                                                  bool stringsOnly)
{
    if (isSuccess(response.statusCode))
        return std::nullopt;
    const auto kind = kindOfStatus(response.statusCode);
    auto message = messageOf(response.body, messageKeys, stringsOnly).value_or(QString());
    // Must be read before the message is moved into the result below.
    const auto reason = reasonOf(kind, message);
    return ApiError{kind, response.statusCode, std::move(message), reason};
}

std::optional<QString> ReplyMapper::messageOf(const QByteArray &body, const QStringList &messageKeys, bool stringsOnly)
{
    QJsonParseError parse{};
    const auto document = QJsonDocument::fromJson(body, &parse);
    if (parse.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const auto object = document.object();
    for (const auto &key : messageKeys) {
        const auto value = object.value(key);
        // The order of messageKeys is the priority. With strings only, {"message": 5, "error":
        // "busy"} and the keys message, error give "busy".
        if (stringsOnly) {
            if (value.isString())
                return value.toString();
        } else if (auto text = JsonRead::presentTextForm(value)) {
            return text;
        }
    }
    return std::nullopt;
}

bool ReplyMapper::isJsonObject(const QByteArray &body)
{
    QJsonParseError parse{};
    const auto document = QJsonDocument::fromJson(body, &parse);
    return parse.error == QJsonParseError::NoError && document.isObject();
}

namespace {
// Some clients and proxies report a dropped connection as a protocol or client
// failure; only its description tells.
ApiError withConnectionReason(ApiError error, const std::exception &raised)
{
    const bool vague = error.kind == ApiError::Kind::Protocol || error.kind == ApiError::Kind::Client
                       || error.kind == ApiError::Kind::Unexpected;
    if (!vague)
        return error;
    const auto lower = NetworkFailure::text(raised).toLower();
    // The kind stays as it was; the reason alone tells clients that the connection was lost.
    if (lower.contains(u"socket"_s) || lower.contains(u"connection"_s))
        error.reason = ApiError::Reason::ConnectionDescribed;
    return error;
}
} // namespace

ApiError ReplyMapper::fromException(const std::exception &error)
{
    return withConnectionReason(fromRaised(error), error);
}

ApiError ReplyMapper::fromRaised(const std::exception &error)
{
    // The first matching cast wins, so a type derived from another one in this list has to be
    // tested before it.
    if (const auto *socket = dynamic_cast<const SocketException *>(&error))
        return {ApiError::Kind::Connection, 0, socket->message()};
    if (const auto *http = dynamic_cast<const HttpException *>(&error))
        return {ApiError::Kind::Protocol, statusNamedIn(http->message()), http->message()};
    if (const auto *client = dynamic_cast<const ClientException *>(&error))
        return {ApiError::Kind::Client, 0, client->message()};
    if (const auto *timeout = dynamic_cast<const TimeoutException *>(&error))
        return {ApiError::Kind::Timeout, 0, timeout->message()};
    if (const auto *format = dynamic_cast<const FormatException *>(&error))
        return {ApiError::Kind::Format, 0, format->message()};
    return {ApiError::Kind::Unexpected, 0, QString::fromUtf8(error.what())};
}

ApiError ReplyMapper::fromException(std::exception_ptr error)
{
    // Rethrowing is how the stored exception gets its type back. A null pointer, or a thrown
    // object that is no std::exception, ends in the general result at the bottom.
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return fromException(e);
    } catch (...) {
    }
    return {ApiError::Kind::Unexpected, 0, u"unknown error"_s};
}

} // namespace tovana
