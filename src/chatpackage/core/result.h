/*
 * Carries either an operation's data or its Failure in a two-way variant, built through success()
 * or failure(). Index 0 means success, and the state test, the accessors, when() and the text form
 * all rest on that order.
 */
#pragma once

#include "failure.h"
#include "text_form.h"

#include <QHash>

#include <variant>

namespace tovana::core {

// Wrapping the data keeps the two alternatives distinct types, even for a Result whose T is itself
// Failure.
template<typename T>
struct Success
{
    T data;
    bool operator==(const Success &) const = default;
};

// The outcome of one operation: its data, or the failure that stopped it.
template<typename T>
class Result
{
public:
    static Result success(T data) { return Result(Success<T>{std::move(data)}); }
    static Result failure(Failure error) { return Result(std::move(error)); }

    [[nodiscard]] bool isSuccess() const { return _value.index() == 0; }
    [[nodiscard]] bool isFailure() const { return !isSuccess(); }
    // Only on a success / only on a failure.
    [[nodiscard]] const T &data() const { return std::get<0>(_value).data; }
    // Calling this on a success throws std::bad_variant_access, as data() does on a failure.
    [[nodiscard]] const Failure &error() const { return std::get<1>(_value); }

    // Calls the handler of this variant and returns what it returns.
    template<typename OnFailure, typename OnSuccess>
    auto when(OnFailure failure, OnSuccess success) const
    {
        // Both handlers must return the same type, because the return type is deduced from the two
        // branches.
        if (isSuccess())
            return success(data());
        return failure(error());
    }

    [[nodiscard]] QString toString() const
    {
        if (isSuccess())
            return textform::object(QStringLiteral("Result.success"),
                                    {{QStringLiteral("data"), textform::value(data())}});
        return textform::object(QStringLiteral("Result.failure"), {{QStringLiteral("error"), error().toString()}});
    }

    bool operator==(const Result &) const = default;

private:
    explicit Result(Success<T> success)
        : _value(std::move(success))
    {
    }
    explicit Result(Failure failure)
        : _value(std::move(failure))
    {
    }
    std::variant<Success<T>, Failure> _value;
};

template<typename T>
size_t qHash(const Result<T> &result, size_t seed = 0)
{
    using ::qHash;
    using tovana::core::qHash;
    // The leading 0 or 1 mixes the variant into the seed, so data and a failure with equal hashes
    // of their own are still told apart.
    return result.isSuccess() ? qHashMulti(seed, 0, result.data()) : qHashMulti(seed, 1, result.error());
}

} // namespace tovana::core
