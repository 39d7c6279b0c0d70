/*
 * Makes and checks HS256 JWTs, and signs other data, all from one secret key. issue() and verify()
 * use that key directly and must share it, while sign() first derives a separate key for each
 * purpose. loadOrCreateKey() only returns a key; it takes effect once handed to setKey().
 */
#include "token_issuer.h"

#include "platform/clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace tovana::standin {

namespace {
constexpr auto kB64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
constexpr qsizetype kKeySize = 32;

QByteArray randomKey()
{
    // The bytes may start unset because the next line fills the whole array.
    QByteArray key(kKeySize, Qt::Uninitialized);
    QRandomGenerator::system()->generate(key.begin(), key.end());
    return key;
}
} // namespace

TokenIssuer::TokenIssuer()
    : _key(randomKey())
{
}

void TokenIssuer::rotateKey()
{
    // Changes the key in memory only; a key file keeps its old content.
    _key = randomKey();
}

std::optional<QByteArray> TokenIssuer::loadOrCreateKey(const QString &path, bool rotate)
{
    if (!rotate) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            const auto key = QByteArray::fromHex(file.readAll().trimmed());
            // 64 hex digits decode to the 32 bytes required; a file of another length falls
            // through and is replaced by a new key.
            if (key.size() == kKeySize)
                return key;
        }
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return std::nullopt;
    const auto key = randomKey();
    // QSaveFile replaces the target only on commit(), so a failed write leaves the previous file
    // as it was. commit() also reports an earlier write error.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return std::nullopt;
    // Set before the key is written, so the content is not there under wider permissions first.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(key.toHex() + '\n');
    if (!file.commit())
        return std::nullopt;
    return key;
}

QString TokenIssuer::issue(const QString &sub, const QString &email, qint64 lifetimeSeconds,
                           const QJsonObject &extraClaims) const
{
    // Whole seconds, rounded down: at 1234567 ms with a lifetime of 60, "exp" is 1294, so the
    // token lasts 59.433 seconds.
    const qint64 now = Clock::instance().nowMs() / 1000;
    QJsonObject claims{{u"sub"_s, sub},
                       {u"email"_s, email},
                       {u"iat"_s, now},
                       {u"exp"_s, now + lifetimeSeconds},
                       {u"token_use"_s, u"id"_s}};
    // Extra claims go in last and replace a standard claim of the same name, "exp" included.
    for (auto it = extraClaims.begin(); it != extraClaims.end(); ++it)
        claims.insert(it.key(), it.value());
    const auto header = QJsonDocument(QJsonObject{{u"alg"_s, u"HS256"_s}, {u"typ"_s, u"JWT"_s}})
                            .toJson(QJsonDocument::Compact)
                            .toBase64(kB64);
    const auto payload = QJsonDocument(claims).toJson(QJsonDocument::Compact).toBase64(kB64);
    const auto signingInput = header + '.' + payload;
    const auto signature =
        QMessageAuthenticationCode::hash(signingInput, _key, QCryptographicHash::Sha256).toBase64(kB64);
    return QString::fromLatin1(signingInput + '.' + signature);
}

std::optional<QJsonObject> TokenIssuer::verify(const QString &token) const
{
    const auto parts = token.toLatin1().split('.');
    if (parts.size() != 3)
        return std::nullopt;
    // Recomputed over the encoded text as received. The header's "alg" is not read: HMAC-SHA256 is
    // used whatever it says.
    const auto expected =
        QMessageAuthenticationCode::hash(parts[0] + '.' + parts[1], _key, QCryptographicHash::Sha256).toBase64(kB64);
    if (expected != parts[2])
        return std::nullopt;
    const auto claims =
        QJsonDocument::fromJson(QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding)).object();
    // A missing or non-integer "exp" becomes -1 and is refused.
    const auto exp = claims.value(u"exp"_s).toInteger(-1);
    if (exp < 0 || Clock::instance().nowMs() > exp * 1000)
        return std::nullopt;
    return claims;
}

QByteArray TokenIssuer::sign(const QByteArray &purpose, const QByteArray &data) const
{
    const auto key = QMessageAuthenticationCode::hash(purpose, _key, QCryptographicHash::Sha256);
    return QMessageAuthenticationCode::hash(data, key, QCryptographicHash::Sha256).toHex();
}

} // namespace tovana::standin
