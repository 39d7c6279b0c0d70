#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace tovana::standin {

// Issues and verifies the stand-in's ID tokens: JWTs signed with HMAC-SHA256.
// The key is fresh for each issuer unless one is set: `tovana-standin` keeps
// its key in a file so that a restart does not sign everyone out.
class TokenIssuer
{
public:
    TokenIssuer();

    void setKey(QByteArray key) { _key = std::move(key); }
    // A new random key; every token issued before stops verifying.
    void rotateKey();

    // The key stored at `path`, or a new one written there (owner-only) when
    // the file is missing or unreadable, or when `rotate` is set. Nothing
    // when the file cannot be written.
    [[nodiscard]] static std::optional<QByteArray> loadOrCreateKey(const QString &path, bool rotate);

    // A token for `sub` that expires `lifetimeSeconds` after the clock's now.
    [[nodiscard]] QString issue(const QString &sub, const QString &email, qint64 lifetimeSeconds = 3600,
                                const QJsonObject &extraClaims = {}) const;
    // The verified claims, or nothing when the signature, shape or expiry is wrong.
    [[nodiscard]] std::optional<QJsonObject> verify(const QString &token) const;
    // HMAC-SHA256 of `data` under a key drawn from the issuer's key for one
    // `purpose`, as hex: other signed things (upload addresses) that stop
    // verifying when the key rotates, and never pass for a token.
    [[nodiscard]] QByteArray sign(const QByteArray &purpose, const QByteArray &data) const;

private:
    QByteArray _key;
};

} // namespace tovana::standin
