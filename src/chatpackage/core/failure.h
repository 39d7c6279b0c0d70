/*
 * Models a failed operation as a plain value: one struct per kind, held in a variant and wrapped
 * in a class that outside code builds through static factories. Readers either test a kind with
 * is() and then fetch it with as(), or give map() one handler per kind. The order of the
 * alternatives matters, because map() dispatches on the numeric index and the hash mixes that
 * index in.
 */
#pragma once

#include <QMap>
#include <QString>
#include <QVariant>

#include <optional>
#include <variant>

namespace tovana::core {

// The failure kinds. Only network and validation failures are built by the
// chat package; the others exist so that every handler of map() has a slot.
struct NetworkFailure
{
    QString message;
    // Unset unless the caller passes one, so a status of 0 stays distinct from no status at all.
    std::optional<int> statusCode;
    QVariant originalError;
    // Compares all members, the original error included: the same message with a different
    // original error is a different failure.
    bool operator==(const NetworkFailure &) const = default;
};
struct ServerFailure
{
    QString message;
    std::optional<int> statusCode;
    bool operator==(const ServerFailure &) const = default;
};
struct CacheFailure
{
    QString message;
    bool operator==(const CacheFailure &) const = default;
};
struct ValidationFailure
{
    QString message;
    // Kept sorted by key, which makes the text form and the hash independent of insertion order.
    QMap<QString, QString> errors;
    bool operator==(const ValidationFailure &) const = default;
};
struct AuthenticationFailure
{
    QString message;
    bool operator==(const AuthenticationFailure &) const = default;
};
struct NotFoundFailure
{
    QString message;
    bool operator==(const NotFoundFailure &) const = default;
};
struct PermissionFailure
{
    QString message;
    bool operator==(const PermissionFailure &) const = default;
};
struct TimeoutFailure
{
    QString message;
    bool operator==(const TimeoutFailure &) const = default;
};
struct UnknownFailure
{
    QString message;
    bool operator==(const UnknownFailure &) const = default;
};

// A closed union of error kinds; every kind carries a message.
class Failure
{
public:
    using Variant = std::variant<NetworkFailure, ServerFailure, CacheFailure, ValidationFailure, AuthenticationFailure,
                                 NotFoundFailure, PermissionFailure, TimeoutFailure, UnknownFailure>;

    static Failure network(QString message, std::optional<int> statusCode = std::nullopt, QVariant originalError = {});
    static Failure validation(QString message, QMap<QString, QString> errors = {});
    static Failure server(QString message, std::optional<int> statusCode = std::nullopt);
    static Failure cache(QString message);
    static Failure authentication(QString message);
    static Failure notFound(QString message);
    static Failure permission(QString message);
    static Failure timeout(QString message);
    static Failure unknown(QString message);

    [[nodiscard]] QString message() const;
    [[nodiscard]] const Variant &kind() const { return _value; }

    template<typename K>
    [[nodiscard]] bool is() const
    {
        return std::holds_alternative<K>(_value);
    }
    // Throws std::bad_variant_access when the failure is of another kind, so test with is() first.
    // The reference points into this failure and must not outlive it.
    template<typename K>
    [[nodiscard]] const K &as() const
    {
        return std::get<K>(_value);
    }
    // The validation errors; a read-only view, empty for every other kind.
    [[nodiscard]] const QMap<QString, QString> &errors() const;

    // Calls the handler of this failure's kind with the failure.
    template<typename Network, typename Server, typename Cache, typename Validation, typename Authentication,
             typename NotFound, typename Permission, typename Timeout, typename Unknown>
    auto map(Network network, Server server, Cache cache, Validation validation, Authentication authentication,
             NotFound notFound, Permission permission, Timeout timeout, Unknown unknown) const
    {
        // The case numbers are positions in Variant: index 3 is ValidationFailure, so the
        // validation handler receives that struct. Reordering or inserting alternatives means
        // changing these cases as well. All handlers must return the same type, since the return
        // type is deduced from every branch.
        switch (_value.index()) {
        case 0:
            return network(std::get<0>(_value));
        case 1:
            return server(std::get<1>(_value));
        case 2:
            return cache(std::get<2>(_value));
        case 3:
            return validation(std::get<3>(_value));
        case 4:
            return authentication(std::get<4>(_value));
        case 5:
            return notFound(std::get<5>(_value));
        case 6:
            return permission(std::get<6>(_value));
        case 7:
            return timeout(std::get<7>(_value));
        default:
            break;
        }
        // Index 8 arrives here through the default case; keeping this call after the switch gives
        // every path a return value.
        return unknown(std::get<8>(_value));
    }

    [[nodiscard]] QString toString() const;
    bool operator==(const Failure &) const = default;

private:
    // Private, so that a failure is created through a factory that names its kind.
    explicit Failure(Variant value)
        : _value(std::move(value))
    {
    }
    Variant _value;
};

// Declared in the same namespace as Failure, so that Qt's hash containers find it by
// argument-dependent lookup.
size_t qHash(const Failure &failure, size_t seed = 0);

} // namespace tovana::core
