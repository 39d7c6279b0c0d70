/*
 * Carries the outcome of a call as a value instead of an exception. The two factories set either
 * the data or the message, so callers test isSuccess() before reading data().
 */
#pragma once

#include <QString>

#include <optional>

namespace tovana {

// Data or an error message, with a success flag.
template<typename T>
class ChatServiceResult
{
public:
    static ChatServiceResult success(T data)
    {
        ChatServiceResult result;
        result._data = std::move(data);
        result._success = true;
        return result;
    }
    static ChatServiceResult error(QString message)
    {
        // _success keeps its initial false and _data stays empty, so a default-constructed result
        // already counts as a failure.
        ChatServiceResult result;
        result._errorMessage = std::move(message);
        return result;
    }

    [[nodiscard]] bool isSuccess() const { return _success; }
    [[nodiscard]] const std::optional<T> &data() const { return _data; }
    [[nodiscard]] const std::optional<QString> &errorMessage() const { return _errorMessage; }

private:
    std::optional<T> _data;
    std::optional<QString> _errorMessage;
    bool _success = false;
};

} // namespace tovana
