#pragma once

#include <QString>

#include <exception>
#include <stdexcept>

class QNetworkReply;

namespace tovana {

// A request that ended without a usable HTTP answer. what() is the text
// form "<Type>: <message>"; message() is the bare message.
class NetworkFailureException : public std::runtime_error
{
public:
    NetworkFailureException(const QString &typeName, const QString &message)
        : std::runtime_error((typeName + QStringLiteral(": ") + message).toStdString())
        , _message(message)
    {
    }
    [[nodiscard]] QString message() const { return _message; }

private:
    QString _message;
};

// Socket level: no route, refused or reset connection, name lookup failure,
// a connection closed before the answer, and the app's own offline gate.
class SocketException : public NetworkFailureException
{
public:
    explicit SocketException(const QString &message)
        : NetworkFailureException(QStringLiteral("SocketException"), message)
    {
    }
};

// The HTTP exchange itself broke (malformed answer, protocol error).
class HttpException : public NetworkFailureException
{
public:
    explicit HttpException(const QString &message)
        : NetworkFailureException(QStringLiteral("HttpException"), message)
    {
    }
};

// Any other failure of the HTTP client (TLS, unsupported scheme, ...).
class ClientException : public NetworkFailureException
{
public:
    explicit ClientException(const QString &message)
        : NetworkFailureException(QStringLiteral("ClientException"), message)
    {
    }
};

// The caller's whole-request limit passed before the answer was complete.
class TimeoutException : public NetworkFailureException
{
public:
    explicit TimeoutException(const QString &message)
        : NetworkFailureException(QStringLiteral("TimeoutException"), message)
    {
    }
};

// A body that is not in the form the caller needs.
class FormatException : public std::runtime_error
{
public:
    explicit FormatException(const QString &message)
        : std::runtime_error((QStringLiteral("FormatException: ") + message).toStdString())
        , _message(message)
    {
    }
    [[nodiscard]] QString message() const { return _message; }

private:
    QString _message;
};

// The one place that decides what kind of failure a finished reply is. Every
// backend road asks this instead of reading QNetworkReply errors itself.
class NetworkFailure
{
public:
    enum class Kind { None, Socket, HttpProtocol, Other, Timeout };

    // None whenever an HTTP status arrived, whatever the status: judging a
    // 404 or a 500 is the caller's business, not a transport failure.
    [[nodiscard]] static Kind classify(const QNetworkReply &reply, bool timedOut);

    // Raises the exception of the reply's kind; returns when it is None.
    static void raiseFor(const QNetworkReply &reply, bool timedOut);

    // The type name an error is reported under ("SocketException", ...).
    [[nodiscard]] static QString typeName(const std::exception &error);
    // A caught failure's type name; "unknown" for one that is no std::exception.
    [[nodiscard]] static QString typeName(std::exception_ptr error);
    // The error's text form.
    [[nodiscard]] static QString text(const std::exception &error);
    // A caught failure's text form; "unknown error" for one that is no std::exception.
    [[nodiscard]] static QString text(std::exception_ptr error);
};

} // namespace tovana
