#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>
#include <stdexcept>

namespace tovana {

// A token that is not a JWT we can read.
class JwtDecodeException : public std::runtime_error
{
public:
    explicit JwtDecodeException(const QString &message)
        : std::runtime_error(message.toStdString())
    {
    }
};

// Reads the claims of a JWT without verifying it; the backend verifies, the
// client only needs the expiry and the subject.
class Jwt
{
public:
    // The payload's claims; raises JwtDecodeException for anything that is not
    // three dot-separated parts with a base64url JSON object in the middle.
    [[nodiscard]] static QJsonObject decodePayload(const QString &token);

    // The "exp" claim as whole seconds since the epoch; raises
    // JwtDecodeException when it is missing or not an integer.
    [[nodiscard]] static qint64 expirySeconds(const QString &token);

    // The "sub" claim, or nothing when the token is not three dot-separated
    // parts or carries no "sub"; raises JwtDecodeException for a middle part
    // that is no base64url JSON object, or a "sub" that is not text.
    [[nodiscard]] static std::optional<QString> subject(const QString &token);
};

} // namespace tovana
