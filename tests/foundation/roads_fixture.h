#pragma once

#include "platform/connectivity.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <memory>

namespace tovana::test {

// Installs a connectivity source the test controls (online at first).
class ConnectivityGuard
{
public:
    ConnectivityGuard()
        : _fake(std::make_shared<FakeConnectivity>())
    {
        Connectivity::setInstance(_fake);
    }
    ~ConnectivityGuard() { Connectivity::setInstance(nullptr); }
    FakeConnectivity *operator->() { return _fake.get(); }

private:
    std::shared_ptr<FakeConnectivity> _fake;
};

// An unsigned JWT with the given claims; enough for the client's own checks,
// which never verify signatures.
inline QString unsignedJwt(const QJsonObject &claims)
{
    constexpr auto b64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
    const auto header = QJsonDocument(QJsonObject{{QStringLiteral("alg"), QStringLiteral("none")}})
                            .toJson(QJsonDocument::Compact)
                            .toBase64(b64);
    const auto payload = QJsonDocument(claims).toJson(QJsonDocument::Compact).toBase64(b64);
    return QString::fromLatin1(header + '.' + payload + ".sig");
}

inline QString jwtExpiringAt(qint64 expSeconds)
{
    return unsignedJwt(QJsonObject{{QStringLiteral("sub"), QStringLiteral("u1")}, {QStringLiteral("exp"), expSeconds}});
}

} // namespace tovana::test
