/*
 * Turns credentials, a clock and a request into a signed query string, and from that into a web
 * socket address. signWebSocketUrl() takes the host from the endpoint and hands a Request to
 * presign(), which gathers the parameters, hashes the canonical request, signs it with the key
 * from signingKey() and returns the query with the signature added. Date, region and service enter
 * both the credential scope and the key, so the two must be built from the same values.
 */
#include "sigv4_signer.h"

#include "platform/clock.h"

#include <QCryptographicHash>
#include <QLoggingCategory>
#include <QMessageAuthenticationCode>
#include <QUrl>

#include <algorithm>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcSigV4, "tovana.messages.sigv4")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
// QMessageAuthenticationCode::hash() takes the message first and the key second, the reverse of
// this helper. The result is the raw 32 bytes, not hex, because signingKey() uses it as the next
// key.
QByteArray hmacSha256(const QByteArray &key, const QByteArray &message)
{
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256);
}

QByteArray sha256Hex(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}
} // namespace

// The clock is held by reference and must outlive the signer.
SigV4Signer::SigV4Signer(QString accessKeyId, QString secretAccessKey, std::optional<QString> sessionToken,
                         const Clock &clock, QString region, QString service)
    : _accessKeyId(std::move(accessKeyId))
    , _secretAccessKey(std::move(secretAccessKey))
    , _sessionToken(std::move(sessionToken))
    , _clock(clock)
    , _region(std::move(region))
    , _service(std::move(service))
{
}

QByteArray SigV4Signer::emptyPayloadHash()
{
    return sha256Hex(QByteArray());
}

QString SigV4Signer::dateStamp(const QDateTime &utc)
{
    return utc.toUTC().toString(u"yyyyMMdd"_s);
}

QString SigV4Signer::amzDate(const QDateTime &utc)
{
    // The quoted Z is literal text and is true only because of the conversion to UTC: 5 March
    // 2024, 07:08:09 UTC gives "20240305T070809Z".
    return utc.toUTC().toString(u"yyyyMMdd'T'HHmmss'Z'"_s);
}

QByteArray SigV4Signer::uriEncode(const QString &text)
{
    // QUrl's unreserved set is exactly the one signing asks for.
    return QUrl::toPercentEncoding(text);
}

QByteArray SigV4Signer::canonicalQuery(QList<QPair<QString, QString>> parameters)
{
    // Encoding comes before sorting because the orders can differ: "é" becomes "%C3%A9" and sorts
    // before "a", while the raw text sorts after it.
    QList<QPair<QByteArray, QByteArray>> encoded;
    for (const auto &[key, value] : parameters)
        encoded.append({uriEncode(key), uriEncode(value)});
    // Sorted by the encoded key's bytes (then value), as the algorithm asks.
    std::sort(encoded.begin(), encoded.end());
    QByteArrayList pairs;
    for (const auto &[key, value] : encoded)
        pairs.append(key + '=' + value);
    return pairs.join('&');
}

QByteArray SigV4Signer::signingKey(const QString &secretAccessKey, const QString &dateStamp, const QString &region,
                                   const QString &service)
{
    // Each digest is the key of the next step, so the order of the steps is fixed. The result
    // signs for one UTC day, one region and one service.
    const auto date = hmacSha256("AWS4" + secretAccessKey.toUtf8(), dateStamp.toUtf8());
    const auto regional = hmacSha256(date, region.toUtf8());
    const auto serviced = hmacSha256(regional, service.toUtf8());
    return hmacSha256(serviced, "aws4_request");
}

QByteArray SigV4Signer::presign(const Request &request) const
{
    // A single reading of the time feeds both the date and the full stamp. Two readings around
    // midnight could put different days in the scope and in X-Amz-Date.
    const auto time = request.time.value_or(_clock.now()).toUTC();
    const auto date = dateStamp(time);
    const auto stamp = amzDate(time);
    const auto scope = u"%1/%2/%3/aws4_request"_s.arg(date, _region, _service);

    QList<QPair<QString, QString>> parameters{
        {u"X-Amz-Algorithm"_s, u"AWS4-HMAC-SHA256"_s},
        {u"X-Amz-Credential"_s, _accessKeyId + u'/' + scope},
        {u"X-Amz-Date"_s, stamp},
        {u"X-Amz-Expires"_s, QString::number(request.expiresSeconds)},
        {u"X-Amz-SignedHeaders"_s, u"host"_s},
    };
    // The token joins the list before the hash is taken, so the signature covers it.
    if (_sessionToken)
        parameters.append({u"X-Amz-Security-Token"_s, *_sessionToken});
    parameters.append(request.parameters);

    // The host line ends with its own newline and an empty line closes the header block, hence two
    // newlines before the list of signed names. The path goes in as given.
    const QByteArray canonicalRequest = request.method + '\n' + request.path.toUtf8() + '\n'
                                        + canonicalQuery(parameters) + '\n' + "host:" + request.host.toUtf8() + '\n'
                                        + '\n' + "host" + '\n' + request.payloadHash;
    const QByteArray stringToSign = "AWS4-HMAC-SHA256\n" + stamp.toUtf8() + '\n' + scope.toUtf8() + '\n'
                                    + sha256Hex(canonicalRequest);
    const auto key = signingKey(_secretAccessKey, date, _region, _service);
    // The signature cannot cover itself, so it is added after signing. The list still holds
    // unencoded text, so building the query again does not encode anything twice.
    parameters.append({u"X-Amz-Signature"_s, QString::fromLatin1(hmacSha256(key, stringToSign).toHex())});
    return canonicalQuery(parameters);
}

QByteArray SigV4Signer::signWebSocketUrl(const QString &endpoint, const QString &userArn) const
{
    auto text = endpoint;
    // Without a scheme, "example.com:8443" could be read as a scheme followed by a path, leaving
    // no host to extract.
    const bool hasScheme = text.startsWith(u"http://"_s) || text.startsWith(u"https://"_s)
                           || text.startsWith(u"ws://"_s) || text.startsWith(u"wss://"_s);
    if (!hasScheme)
        text.prepend(u"https://"_s);
    const QUrl parsed(text, QUrl::StrictMode);
    const auto host = parsed.isValid() ? parsed.host(QUrl::FullyEncoded) : QString();
    if (host.isEmpty())
        throw std::invalid_argument(("Invalid endpoint URL: cannot extract host from " + endpoint).toStdString());
    const auto scheme = (parsed.scheme() == u"http"_s || parsed.scheme() == u"ws"_s) ? "ws"_ba : "wss"_ba;

    Request request;
    request.host = host;
    request.parameters = {{u"sessionId"_s, u"session-%1"_s.arg(_clock.nowMs())}, {u"userArn"_s, userArn}};
    const auto query = presign(request);
    // The query holds the credential, the signature and perhaps a session token, so its length is
    // logged in its place.
    qCDebug(lcSigV4).noquote() << u"SigV4: signed %1://%2/connect (query of %3 bytes)"_s.arg(
        QString::fromLatin1(scheme), host, QString::number(query.size()));
    return scheme + "://" + host.toUtf8() + "/connect?" + query;
}

} // namespace tovana
