#pragma once

#include "http_transport.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

namespace tovana {

// What went wrong with one backend request, as a value: the kind decides what
// a client does, the status is the HTTP status when one arrived (0 otherwise)
// and the message is the server's own text or the transport's description.
struct ApiError
{
    enum class Kind {
        // No usable HTTP answer.
        Connection, // refused, reset or lost connection, no route, offline
        Protocol,   // the HTTP exchange itself broke
        Client,     // any other failure of the HTTP client (TLS, scheme, ...)
        Timeout,    // the request's own time limit passed
        Format,     // an answer whose body is not in the form the caller needs
        Unexpected, // a failure that is none of the above
        // An HTTP answer outside 2xx.
        BadRequest,   // 400
        Unauthorized, // 401
        Forbidden,    // 403
        NotFound,     // 404
        Server,       // 500, 502, 503
        Status,       // any other status
    };

    Kind kind = Kind::Unexpected;
    int status = 0;
    QString message;

    [[nodiscard]] bool isHttpStatus() const { return kind >= Kind::BadRequest; }
    bool operator==(const ApiError &) const = default;
};

// The one place that turns what a request ended with into an ApiError: the
// transport's failures and the answers outside 2xx. Clients read the kind
// instead of switching on statuses or exception types themselves.
class ReplyMapper
{
public:
    [[nodiscard]] static bool isSuccess(int status) { return status >= 200 && status <= 299; }
    [[nodiscard]] static ApiError::Kind kindOfStatus(int status);

    // Nothing for a 2xx answer. Otherwise the message is the first of
    // messageKeys present in a JSON object body (strings only when
    // stringsOnly, else any value in its text form), or empty.
    [[nodiscard]] static std::optional<ApiError> fromResponse(const HttpResponse &response,
                                                              const QStringList &messageKeys, bool stringsOnly = false);

    // The first of messageKeys present in body when body is a JSON object;
    // nothing otherwise. A present but empty member counts.
    [[nodiscard]] static std::optional<QString> messageOf(const QByteArray &body, const QStringList &messageKeys,
                                                          bool stringsOnly = false);
    [[nodiscard]] static bool isJsonObject(const QByteArray &body);

    // A failure raised on the way (network_failure.h's family, a format
    // failure or anything else). A protocol failure whose description names a
    // status carries it.
    [[nodiscard]] static ApiError fromException(const std::exception &error);
    [[nodiscard]] static ApiError fromException(std::exception_ptr error);
};

} // namespace tovana
