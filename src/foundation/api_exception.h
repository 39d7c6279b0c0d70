#pragma once

#include "api_error.h"

#include <QString>

#include <exception>
#include <string>

namespace tovana {

// The read client's failures, one type per kind so callers can tell a missing
// record from a refused token or a lost connection. Text form:
// "ApiException: " and the message, for every member.
class ApiException : public std::exception
{
public:
    explicit ApiException(const QString &message)
        : _message(message)
        , _text((QStringLiteral("ApiException: ") + message).toStdString())
    {
    }
    [[nodiscard]] const char *what() const noexcept override { return _text.c_str(); }
    [[nodiscard]] QString message() const { return _message; }
    [[nodiscard]] QString toString() const { return QString::fromStdString(_text); }

private:
    QString _message;
    std::string _text;
};

// 400
class BadRequestException : public ApiException
{
public:
    using ApiException::ApiException;
};

// 401, no stored token, or a token that cannot be refreshed. The reason says
// whether the backend refused the token itself (worth one refresh).
class UnauthorizedException : public ApiException
{
public:
    explicit UnauthorizedException(const QString &message, ApiError::Reason reason = ApiError::Reason::None)
        : ApiException(message)
        , _reason(reason)
    {
    }
    [[nodiscard]] ApiError::Reason reason() const { return _reason; }

private:
    ApiError::Reason _reason;
};

// 403
class ForbiddenException : public ApiException
{
public:
    using ApiException::ApiException;
};

// 404
class NotFoundException : public ApiException
{
public:
    using ApiException::ApiException;
};

// 500, 502, 503
class ServerException : public ApiException
{
public:
    using ApiException::ApiException;
};

// No connection, or the request's time limit passed
class NetworkException : public ApiException
{
public:
    using ApiException::ApiException;
};

// The profile-photo upload could not get a token; not an ApiException.
class AuthenticationRequiredException : public std::exception
{
public:
    explicit AuthenticationRequiredException(const QString &message)
        : _message(message)
        , _text(message.toStdString())
    {
    }
    [[nodiscard]] const char *what() const noexcept override { return _text.c_str(); }
    [[nodiscard]] QString message() const { return _message; }

private:
    QString _message;
    std::string _text;
};

} // namespace tovana
