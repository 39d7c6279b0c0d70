/*
 * Builds failures through named factories and gives them a text form and a hash. Each factory
 * wraps its own struct in the variant, and the readers get it back through std::visit, std::get_if
 * or map(), so the kinds need no common base class. The hash has to agree with the defaulted
 * equality: equal failures must hash alike.
 */
#include "failure.h"

#include "text_form.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace tovana::core {

Failure Failure::network(QString message, std::optional<int> statusCode, QVariant originalError)
{
    return Failure(NetworkFailure{std::move(message), statusCode, std::move(originalError)});
}
Failure Failure::validation(QString message, QMap<QString, QString> errors)
{
    return Failure(ValidationFailure{std::move(message), std::move(errors)});
}
Failure Failure::server(QString message, std::optional<int> statusCode)
{
    return Failure(ServerFailure{std::move(message), statusCode});
}
Failure Failure::cache(QString message)
{
    return Failure(CacheFailure{std::move(message)});
}
Failure Failure::authentication(QString message)
{
    return Failure(AuthenticationFailure{std::move(message)});
}
Failure Failure::notFound(QString message)
{
    return Failure(NotFoundFailure{std::move(message)});
}
Failure Failure::permission(QString message)
{
    return Failure(PermissionFailure{std::move(message)});
}
Failure Failure::timeout(QString message)
{
    return Failure(TimeoutFailure{std::move(message)});
}
Failure Failure::unknown(QString message)
{
    return Failure(UnknownFailure{std::move(message)});
}

QString Failure::message() const
{
    // The generic lambda compiles only while every alternative has a member named message, which a
    // new kind must therefore provide too.
    return std::visit([](const auto &kind) { return kind.message; }, _value);
}

const QMap<QString, QString> &Failure::errors() const
{
    // The caller gets a reference, so the empty map must outlive the call; one static instance
    // serves all the other kinds.
    static const QMap<QString, QString> none;
    if (const auto *validation = std::get_if<ValidationFailure>(&_value))
        return validation->errors;
    return none;
}

QString Failure::toString() const
{
    using namespace textform;
    // Shared by the kinds that carry nothing but a message: "cache" with "disk full" gives
    // "Failure.cache(message: disk full)".
    const auto simple = [](const QString &variant, const QString &message) {
        return object(u"Failure."_s + variant, {{u"message"_s, message}});
    };
    return map(
        [](const NetworkFailure &f) {
            // An unset status or original error is still printed, as null, so the list of fields
            // keeps its shape.
            return object(u"Failure.network"_s, {{u"message"_s, f.message},
                                                 {u"statusCode"_s, value(f.statusCode)},
                                                 {u"originalError"_s, value(f.originalError)}});
        },
        [](const ServerFailure &f) {
            return object(u"Failure.server"_s, {{u"message"_s, f.message}, {u"statusCode"_s, value(f.statusCode)}});
        },
        [&](const CacheFailure &f) { return simple(u"cache"_s, f.message); },
        [](const ValidationFailure &f) {
            return object(u"Failure.validation"_s, {{u"message"_s, f.message}, {u"errors"_s, value(f.errors)}});
        },
        [&](const AuthenticationFailure &f) { return simple(u"authentication"_s, f.message); },
        [&](const NotFoundFailure &f) { return simple(u"notFound"_s, f.message); },
        [&](const PermissionFailure &f) { return simple(u"permission"_s, f.message); },
        [&](const TimeoutFailure &f) { return simple(u"timeout"_s, f.message); },
        [&](const UnknownFailure &f) { return simple(u"unknown"_s, f.message); });
}

size_t qHash(const Failure &failure, size_t seed)
{
    // Kind and message; the rarely-set extras only refine equality.
    seed = qHashMulti(seed, failure.kind().index(), failure.message());
    if (failure.is<NetworkFailure>()) {
        const auto &network = failure.as<NetworkFailure>();
        seed = hashOptional(network.statusCode, seed);
        // The original error is hashed through its string form. Values without one add an empty
        // string, which may cause collisions; equality then tells them apart.
        seed = qHash(network.originalError.toString(), seed);
    }
    // Runs zero times except for validation failures. QMap iterates in key order, so equal maps
    // feed the seed in the same sequence.
    for (auto it = failure.errors().cbegin(); it != failure.errors().cend(); ++it)
        seed = qHashMulti(seed, it.key(), it.value());
    return seed;
}

} // namespace tovana::core
