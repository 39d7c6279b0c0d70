#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace tovana::standin {

// Issues and verifies the stand-in's ID tokens: JWTs signed with HMAC-SHA256
// and a key made fresh for each run, so no token outlives the process that
// issued it.
class TokenIssuer
{
public:
    TokenIssuer();

    // A token for `sub` that expires `lifetimeSeconds` after the clock's now.
    [[nodiscard]] QString issue(const QString &sub, const QString &email, qint64 lifetimeSeconds = 3600,
                                const QJsonObject &extraClaims = {}) const;
    // The verified claims, or nothing when the signature, shape or expiry is wrong.
    [[nodiscard]] std::optional<QJsonObject> verify(const QString &token) const;

private:
    QByteArray _key;
};

} // namespace tovana::standin
