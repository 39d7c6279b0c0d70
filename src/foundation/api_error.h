#pragma once

#include "http_transport.h"
#include "platform/http_status.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <exception>
#include <initializer_list>
#include <optional>
#include <utility>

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

    // What the server's own words say, for the few answers whose text is
    // the only mark of what happened. Read once, where the answer is mapped;
    // clients decide on the reason, never on the text.
    enum class Reason {
        None,
        InvalidToken,          // a 401 saying "Invalid token"
        ConversationNotLoaded, // the chat thread does not exist (yet)
        WeeklyLimit,           // a 429 saying the week's friend requests are used up
        // A protocol, client or other failure whose description speaks of
        // the socket or the connection: a lost connection to the person.
        ConnectionDescribed,
        // Nobody is signed in (no bearer token stored): nothing was sent.
        SignedOut,
    };

    Kind kind = Kind::Unexpected;
    int status = 0;
    QString message;
    Reason reason = Reason::None;

    [[nodiscard]] bool isHttpStatus() const { return kind >= Kind::BadRequest; }
    bool operator==(const ApiError &) const = default;
};

// A client's own contract for which answers count as done, kept as a constant
// next to its requests: most take only 200, some 200 and 201 or 204, a few any
// 2xx. An answer the table does not take is a failure of the kind
// ReplyMapper gives its status (a 2xx outside the table is Kind::Status).
class StatusTable
{
public:
    constexpr StatusTable(std::initializer_list<int> accepted)
    {
        for (const int status : accepted) {
            if (_count < _accepted.size())
                _accepted[_count++] = status;
        }
    }
    // Every 2xx counts.
    [[nodiscard]] static constexpr StatusTable anySuccess()
    {
        StatusTable table({});
        table._anySuccess = true;
        return table;
    }

    [[nodiscard]] constexpr bool accepts(int status) const
    {
        if (_anySuccess)
            return isSuccessStatus(status);
        for (std::size_t i = 0; i < _count; ++i) {
            if (_accepted[i] == status)
                return true;
        }
        return false;
    }
    // Nothing for an answer the table takes; otherwise the failure's kind.
    [[nodiscard]] std::optional<ApiError::Kind> refusal(int status) const;
    // The refusal read as `kind`: false for an answer the table takes.
    [[nodiscard]] bool refusedAs(int status, ApiError::Kind kind) const { return refusal(status) == kind; }

private:
    std::array<int, 4> _accepted{};
    std::size_t _count = 0;
    bool _anySuccess = false;
};

// Only 200 counts: the contract of most of the backend's requests.
inline constexpr StatusTable kOnlyOk{200};

// A client's table from a status to an outcome of its own, for a contract that
// names statuses no ApiError kind stands for (a 429's limit, a 504's time-out):
//   constexpr StatusCases<Lookup, 2> kLookupAnswers{{{{200, Lookup::Found}, {504, Lookup::Late}}}, Lookup::Failed};
template<typename Outcome, std::size_t N>
struct StatusCases
{
    std::array<std::pair<int, Outcome>, N> cases;
    Outcome otherwise;

    [[nodiscard]] constexpr Outcome of(int status) const
    {
        for (const auto &[named, outcome] : cases) {
            if (named == status)
                return outcome;
        }
        return otherwise;
    }
};

// The one place that turns what a request ended with into an ApiError: the
// transport's failures and the answers outside 2xx. Clients read the kind
// instead of switching on statuses or exception types themselves.
class ReplyMapper
{
public:
    [[nodiscard]] static bool isSuccess(int status) { return StatusTable::anySuccess().accepts(status); }
    [[nodiscard]] static ApiError::Kind kindOfStatus(int status);
    // The reason the server's message gives for a failed answer of this kind.
    [[nodiscard]] static ApiError::Reason reasonOf(ApiError::Kind kind, const QString &message);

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

private:
    [[nodiscard]] static ApiError fromRaised(const std::exception &error);
};

} // namespace tovana
