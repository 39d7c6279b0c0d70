/*
 * Takes the claims out of a JWT's middle part. decodePayload() does the splitting, base64url
 * decoding and JSON parsing, and the two claim readers call it anew each time, so nothing is
 * cached. Failures are raised as JwtDecodeException with a text naming the step that failed.
 */
#include "jwt.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

using namespace Qt::StringLiterals;

namespace tovana {

QJsonObject Jwt::decodePayload(const QString &token)
{
    const auto parts = token.split(u'.');
    if (parts.size() != 3)
        throw JwtDecodeException(u"Invalid token: expected 3 parts, found %1"_s.arg(parts.size()));

    QByteArray payload = parts.at(1).toLatin1();
    // JWTs leave out the base64 padding, so it is restored up to a multiple of four: a part of 6
    // characters gets two "=".
    while (payload.size() % 4 != 0)
        payload.append('=');
    // Without the abort option Qt skips illegal characters and decodes the rest, so a damaged part
    // could pass this step.
    const auto decoded = QByteArray::fromBase64Encoding(payload, QByteArray::Base64UrlEncoding
                                                                     | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw JwtDecodeException(u"Invalid token payload: not base64url"_s);

    QJsonParseError error;
    const auto document = QJsonDocument::fromJson(*decoded, &error);
    if (error.error != QJsonParseError::NoError)
        throw JwtDecodeException(u"Invalid token payload: "_s + error.errorString());
    if (!document.isObject())
        throw JwtDecodeException(u"Invalid token payload: not a JSON object"_s);
    return document.object();
}

qint64 Jwt::expirySeconds(const QString &token)
{
    const auto exp = decodePayload(token).value(u"exp"_s);
    if (!exp.isDouble())
        throw JwtDecodeException(u"Invalid token: \"exp\" is missing or not a number"_s);
    const double seconds = exp.toDouble();
    // JSON numbers arrive as doubles. A fraction such as 1700000000.5 is refused, and the bound
    // keeps the value where doubles hold whole numbers exactly and the cast fits qint64.
    if (std::trunc(seconds) != seconds || std::abs(seconds) > 9.0e15)
        throw JwtDecodeException(u"Invalid token: \"exp\" is not an integer"_s);
    return qint64(seconds);
}

std::optional<QString> Jwt::subject(const QString &token)
{
    // Checked before decoding because decodePayload() raises for a wrong number of parts, whereas
    // here such a token simply has no subject.
    if (token.split(u'.').size() != 3)
        return std::nullopt;
    const auto sub = decodePayload(token).value(u"sub"_s);
    if (sub.isUndefined() || sub.isNull())
        return std::nullopt;
    if (!sub.isString())
        throw JwtDecodeException(u"Invalid token: \"sub\" is not text"_s);
    return sub.toString();
}

} // namespace tovana
