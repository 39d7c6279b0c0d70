#pragma once

#include "api_response.h"
#include "token_provider.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>
#include <utility>

namespace tovana {

// The signed-in person's requests: a client's entry without a token runs
// its request with the bearer token stored for the person, so the callers
// never handle one. Nothing is sent while none is stored (or an empty one).

// The stored token, or nothing when there is none or it is empty.
inline QCoro::Task<std::optional<QString>> signedInToken(TokenProvider &tokens)
{
    auto reading = tokens.storedToken();
    auto token = co_await std::move(reading);
    if (token && token->isEmpty())
        token.reset();
    co_return token;
}

// The failure of a request nobody was signed in for.
template<typename T>
ApiResponse<T> signedOutResponse()
{
    return ApiResponse<T>::error(QStringLiteral("No authentication token found"), ApiError::Reason::SignedOut);
}

// request(token) with the stored token, or signedOutResponse() without one.
// request is kept in this frame until it is done: it captures by value.
// With a guard, nothing is sent either once the guard went while the token
// was read (the client the request belongs to went with it).
template<typename T, typename Request>
QCoro::Task<ApiResponse<T>> withSignedInToken(TokenProvider &tokens, Request request, const QObject *guard = nullptr)
{
    QPointer<const QObject> alive(guard);
    const auto token = co_await signedInToken(tokens);
    if (!token || (guard && !alive))
        co_return signedOutResponse<T>();
    auto call = request(*token);
    co_return co_await std::move(call);
}

// The answer of a client whose calls answer without an ApiResponse (an
// optional, a flag), or that nobody was signed in and nothing was sent.
template<typename T>
struct SignedInReply
{
    bool signedOut = false;
    T answer{};
};

// request(token) with the stored token, or a signed-out reply without one.
template<typename T, typename Request>
QCoro::Task<SignedInReply<T>> replyWithSignedInToken(TokenProvider &tokens, Request request,
                                                     const QObject *guard = nullptr)
{
    QPointer<const QObject> alive(guard);
    const auto token = co_await signedInToken(tokens);
    if (!token || (guard && !alive))
        co_return SignedInReply<T>{.signedOut = true};
    auto call = request(*token);
    auto answer = co_await std::move(call);
    co_return SignedInReply<T>{.signedOut = false, .answer = std::move(answer)};
}

} // namespace tovana
