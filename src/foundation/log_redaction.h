#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QUrl>

namespace tovana {

// Masks credentials before anything reaches a log line: bearer and refresh
// tokens, one-time codes, passwords, API keys and the signing parts of
// presigned addresses. Bodies are only ever logged through here, and only in
// developer builds.
class LogRedaction
{
public:
    static inline const QString kMask = QStringLiteral("[REDACTED]");

    // Whether a JSON key or query parameter holds a credential.
    [[nodiscard]] static bool isSensitiveKey(const QString &key);
    // Whether a JSON key holds what a person wrote or was told (messages,
    // answers, transcripts, pictures), or who a matched partner is (their
    // name, place, id and picture address). Such values are logged by length
    // only, in every build.
    [[nodiscard]] static bool isContentKey(const QString &key);

    // The address with the values of credential query parameters masked.
    [[nodiscard]] static QString url(const QUrl &url);
    // A JSON value with every credential masked and every content value
    // replaced by its length, compact.
    [[nodiscard]] static QString json(const QJsonValue &value);
    // A body as text: masked JSON when it parses, otherwise the text with
    // bearer tokens and signed query values masked.
    [[nodiscard]] static QString body(const QByteArray &body);
    [[nodiscard]] static QString text(const QString &text);

    // Whether body-level logging is allowed in this build.
    [[nodiscard]] static bool bodiesLogged();
};

} // namespace tovana
