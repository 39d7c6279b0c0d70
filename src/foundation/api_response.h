#pragma once

#include "api_error.h"

#include <QString>

#include <optional>
#include <type_traits>
#include <utility>

namespace tovana {

// The outcome of a call that never raises: data on success, a message on
// failure.
template<typename T>
class ApiResponse
{
public:
    // A failure built directly, as some callers do.
    explicit ApiResponse(std::optional<QString> message = std::nullopt, bool success = false)
        : _error(std::move(message))
        , _success(success)
    {
    }

    static ApiResponse success(T data)
    {
        ApiResponse response(std::nullopt, true);
        response._data = std::move(data);
        return response;
    }
    static ApiResponse error(QString message) { return ApiResponse(std::move(message), false); }
    // A failure whose reason a caller decides on.
    static ApiResponse error(QString message, ApiError::Reason reason)
    {
        ApiResponse response(std::move(message), false);
        response._reason = reason;
        return response;
    }

    [[nodiscard]] bool isSuccess() const { return _success; }
    [[nodiscard]] const std::optional<T> &data() const { return _data; }
    [[nodiscard]] const std::optional<QString> &errorMessage() const { return _error; }
    [[nodiscard]] ApiError::Reason reason() const { return _reason; }
    // How a failed call failed: the transport's kind (Connection, Timeout,
    // ...) or the kind of the answer's status; Unexpected when not known.
    // `offline`: the device had no network, so nothing was sent. Clients
    // that tell the person which side failed read these, never the text.
    [[nodiscard]] ApiError::Kind failureKind() const { return _kind; }
    [[nodiscard]] bool offline() const { return _offline; }
    ApiResponse &withFailure(ApiError::Kind kind, bool offline = false)
    {
        _kind = kind;
        _offline = offline;
        return *this;
    }
    // The same failure as another call's (a converted answer).
    template<typename U>
    ApiResponse &withFailureOf(const ApiResponse<U> &other)
    {
        return withFailure(other.failureKind(), other.offline());
    }

    // Calls onSuccess with the data when the call succeeded and carries data,
    // otherwise onError with the message ("Unknown error" when there is none).
    // Returns what onSuccess returned, or nothing after onError.
    template<typename OnError, typename OnSuccess>
    auto when(OnError &&onError, OnSuccess &&onSuccess) const
    {
        using Result = std::invoke_result_t<OnSuccess, const T &>;
        if constexpr (std::is_void_v<Result>) {
            if (_success && _data) {
                std::forward<OnSuccess>(onSuccess)(*_data);
                return;
            }
            std::forward<OnError>(onError)(_error.value_or(QStringLiteral("Unknown error")));
        } else {
            if (_success && _data)
                return std::optional<Result>(std::forward<OnSuccess>(onSuccess)(*_data));
            std::forward<OnError>(onError)(_error.value_or(QStringLiteral("Unknown error")));
            return std::optional<Result>();
        }
    }

private:
    std::optional<T> _data;
    std::optional<QString> _error;
    bool _success = false;
    ApiError::Reason _reason = ApiError::Reason::None;
    ApiError::Kind _kind = ApiError::Kind::Unexpected;
    bool _offline = false;
};

} // namespace tovana
