/*
 * Turns addresses, JSON values and raw bodies into text for the log with credentials masked and
 * content values cut to their length. A body that parses goes through json, which walks the tree
 * by key; other text goes through text, which searches by pattern. The walk also hands plain
 * strings to text, so a token inside an ordinary value is found too. Key tests come first because
 * a key can mark a value that no pattern would recognise.
 */
#include "log_redaction.h"

#include "env_config.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace tovana {

bool LogRedaction::isSensitiveKey(const QString &key)
{
    const auto k = key.toLower();
    static const QStringList fragments{u"token"_s,     u"password"_s, u"secret"_s,        u"authorization"_s,
                                       u"apikey"_s,    u"api_key"_s,  u"api-key"_s,       u"credential"_s,
                                       u"signature"_s, u"otp"_s,      u"x-amz-security"_s};
    // Fragments match anywhere in the lowercased key, so "refreshToken" is caught through "token",
    // and so is a plain count such as "max_tokens".
    for (const auto &fragment : fragments) {
        if (k.contains(fragment))
            return true;
    }
    // Meeting credentials: the attendee's join token and any answer that
    // carries a whole set of them.
    static const QStringList meetingKeys{u"jointoken"_s, u"chime_credentials"_s};
    if (meetingKeys.contains(k))
        return true;
    // The suffix test covers one-time codes under compound names: "verificationCode" and
    // "zip_code" match, "codec" does not.
    return k == u"code"_s || k.endsWith(u"_code"_s) || k.endsWith(u"code"_s);
}

QString LogRedaction::url(const QUrl &url)
{
    if (!url.hasQuery())
        return url.toString();
    QUrlQuery query(url);
    // Items stay percent-encoded so that values left alone go back into the address unchanged. The
    // name alone is decoded for the test: "api%5Fkey" must be seen as "api_key". A repeated
    // parameter is a separate item, and each one is masked.
    auto items = query.queryItems(QUrl::FullyEncoded);
    for (auto &item : items) {
        if (isSensitiveKey(QUrl::fromPercentEncoding(item.first.toUtf8())))
            item.second = kMask;
    }
    QUrlQuery masked;
    masked.setQueryItems(items);
    QUrl copy(url);
    copy.setQuery(masked);
    return copy.toString();
}

bool LogRedaction::isContentKey(const QString &key)
{
    static const QStringList keys{
        u"message"_s,      u"message_text"_s,  u"response_text"_s, u"thinking_text"_s, u"full_text"_s,
        u"text"_s,         u"content"_s,       u"delta"_s,         u"response"_s,      u"assistant_response"_s,
        u"transcript"_s,   u"transcription"_s, u"image"_s,         u"messagetext"_s,   u"responsetext"_s,
        u"thinkingtext"_s, u"fulltext"_s,      u"feedback"_s};
    const auto lower = key.toLower();
    // Listed names must match whole, so "message_id" stays readable, while the prefix and suffixes
    // cover families such as "partner_name".
    return keys.contains(lower) || lower.startsWith(u"partner_"_s) || lower.endsWith(u"image_url"_s)
           || lower.endsWith(u"avatar_url"_s);
}

namespace {
QJsonValue redactValue(const QJsonValue &value)
{
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            // Credentials are tested before content, so "partner_token" gets the mask and not its
            // length. A masked object or array is replaced whole. Null is kept, which lets the log
            // show that a credential was absent.
            if (LogRedaction::isSensitiveKey(it.key()) && !it.value().isNull())
                it.value() = LogRedaction::kMask;
            else if (LogRedaction::isContentKey(it.key()) && it.value().isString())
                it.value() = u"<%1 chars>"_s.arg(it.value().toString().size());
            else
                it.value() = redactValue(it.value());
        }
        return object;
    }
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i)
            array[i] = redactValue(array.at(i));
        return array;
    }
    if (value.isString())
        return LogRedaction::text(value.toString());
    return value;
}
} // namespace

QString LogRedaction::json(const QJsonValue &value)
{
    const auto masked = redactValue(value);
    // QJsonDocument holds only an object or array at the top, so scalars are written by hand
    // below, a string without quotes. Null and undefined both end as "null".
    if (masked.isObject())
        return QString::fromUtf8(QJsonDocument(masked.toObject()).toJson(QJsonDocument::Compact));
    if (masked.isArray())
        return QString::fromUtf8(QJsonDocument(masked.toArray()).toJson(QJsonDocument::Compact));
    if (masked.isString())
        return masked.toString();
    if (masked.isBool())
        return masked.toBool() ? u"true"_s : u"false"_s;
    if (masked.isDouble())
        return QString::number(masked.toDouble());
    return u"null"_s;
}

QString LogRedaction::text(const QString &text)
{
    static const QRegularExpression bearer(u"(Bearer\\s+)[A-Za-z0-9\\-_.~+/=]+"_s,
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression signedQuery(
        u"((?:X-Amz-Signature|X-Amz-Credential|X-Amz-Security-Token)=)[^&\\s\"']+"_s,
        QRegularExpression::CaseInsensitiveOption);
    // Three base64url parts: a JWT wherever it stands.
    static const QRegularExpression jwt(u"eyJ[A-Za-z0-9\\-_]+\\.[A-Za-z0-9\\-_]+\\.[A-Za-z0-9\\-_]*"_s);
    QString out = text;
    // Group 1 puts the prefix back, so "Bearer abc.def" becomes "Bearer [REDACTED]" and the kind
    // of credential stays visible.
    out.replace(bearer, u"\\1"_s + kMask);
    out.replace(signedQuery, u"\\1"_s + kMask);
    out.replace(jwt, kMask);
    return out;
}

QString LogRedaction::body(const QByteArray &body)
{
    QJsonParseError error;
    const auto document = QJsonDocument::fromJson(body, &error);
    // An empty or malformed body fails to parse and falls through to the pattern masking, so
    // something is still logged.
    if (error.error == QJsonParseError::NoError) {
        if (document.isObject())
            return json(document.object());
        if (document.isArray())
            return json(document.array());
    }
    return text(QString::fromUtf8(body));
}

bool LogRedaction::bodiesLogged()
{
    // The masking methods do not check this themselves; a caller has to ask before it logs a body.
    return EnvConfig::isDeveloperBuild();
}

} // namespace tovana
