#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace tovana {

class Clock;

// AWS Signature Version 4 ("AWS4-HMAC-SHA256") query-string presigning,
// signed over the "host" header only. The realtime messaging socket makes
// one per connection attempt with that attempt's temporary credentials and
// drops it afterwards; nothing here is logged or kept beyond the object.
//
// presign() is the general form (any method, path, host, parameters,
// region, service, expiry and payload hash); signWebSocketUrl() is the
// socket's address: GET "/connect" on the endpoint's host, 300 seconds,
// an empty payload, with "sessionId" and "userArn".
class SigV4Signer
{
public:
    static inline const QString kDefaultRegion = QStringLiteral("us-east-1");
    static inline const QString kDefaultService = QStringLiteral("chime");
    static constexpr int kDefaultExpiresSeconds = 300;

    // The request to presign. The time is read from the clock when unset.
    struct Request
    {
        QByteArray method = "GET";
        QString host;
        QString path = QStringLiteral("/connect"); // already in canonical (encoded) form
        QList<QPair<QString, QString>> parameters; // besides the X-Amz- ones
        int expiresSeconds = kDefaultExpiresSeconds;
        QByteArray payloadHash = emptyPayloadHash();
        std::optional<QDateTime> time;
    };

    SigV4Signer(QString accessKeyId, QString secretAccessKey, std::optional<QString> sessionToken, const Clock &clock,
                QString region = kDefaultRegion, QString service = kDefaultService);

    // The canonical query string with "X-Amz-Signature" among its keys.
    [[nodiscard]] QByteArray presign(const Request &request) const;

    // The presigned socket address: "ws" for an "http"/"ws" endpoint, else
    // "wss"; the bare host (its port, path and query are not used), the
    // path "/connect" and the presigned query. An endpoint without a scheme
    // is taken as "https://". Raises std::invalid_argument ("Invalid endpoint
    // URL: cannot extract host from ...") when no host can be read.
    [[nodiscard]] QByteArray signWebSocketUrl(const QString &endpoint, const QString &userArn) const;

    // The building blocks, public for their published test vectors.
    [[nodiscard]] static QByteArray signingKey(const QString &secretAccessKey, const QString &dateStamp,
                                               const QString &region, const QString &service);
    // Keys sorted by code unit; both sides encoded by uriEncode.
    [[nodiscard]] static QByteArray canonicalQuery(QList<QPair<QString, QString>> parameters);
    // Letters, digits, "-", "_", "." and "~" stay; every other UTF-8 byte
    // becomes "%" and two upper-case hexadecimal digits.
    [[nodiscard]] static QByteArray uriEncode(const QString &text);
    [[nodiscard]] static QByteArray emptyPayloadHash();
    [[nodiscard]] static QString dateStamp(const QDateTime &utc);
    [[nodiscard]] static QString amzDate(const QDateTime &utc);

private:
    QString _accessKeyId;
    QString _secretAccessKey;
    std::optional<QString> _sessionToken;
    const Clock &_clock;
    QString _region;
    QString _service;
};

} // namespace tovana
