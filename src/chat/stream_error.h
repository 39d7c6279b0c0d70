#pragma once

#include <QString>

namespace tovana {

// Why an answer stream failed, as a value: the chat screen decides on the
// code, and the text form (for logs and analytics) comes from one table.
struct StreamError
{
    enum class Code {
        CutOff,      // the body ended (or the connection dropped) before the end marker
        Socket,      // no connection: refused, reset, no route, name lookup
        Protocol,    // the HTTP exchange broke before an answer
        Client,      // any other failure of the HTTP client; detail says which
        Refused,     // the answer's status was not 200; status says which
        Silence,     // nothing arrived for the silence limit
        InvalidUtf8, // the body is not UTF-8
        LineTooLong, // a line passed the length cap
    };

    Code code = Code::Client;
    // The transport's own description, for Socket, Protocol and Client.
    QString detail;
    // The refusing status, for Refused.
    int status = 0;

    // The text form; stable, since logs and analytics carry it.
    [[nodiscard]] QString text() const;
    [[nodiscard]] static QString textOf(Code code) { return StreamError{code, {}, 0}.text(); }

    bool operator==(const StreamError &) const = default;
};

} // namespace tovana
