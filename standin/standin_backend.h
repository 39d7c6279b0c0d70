#pragma once

#include "http_server.h"
#include "token_issuer.h"

#include <QObject>

#include <optional>

namespace tovana::standin {

// The seeded account that the README's run command signs in with.
struct DemoAccount
{
    QString userId = QStringLiteral("7f3c2a10-5b8e-4d21-9a6f-0c1d2e3f4a5b");
    QString email = QStringLiteral("demo@tovana.local");
    QString firstName = QStringLiteral("Demo");
    QString lastName = QStringLiteral("User");
    QString phoneNumber = QStringLiteral("+15555550100");
    QString handle = QStringLiteral("demo");
};

// The local stand-in for the service's backend: an HTTP server on loopback
// with in-memory state. Tests run one per test on port 0; `tovana-standin`
// runs one for the app. Each area of the backend registers its routes here.
class StandinBackend : public QObject
{
    Q_OBJECT
public:
    explicit StandinBackend(QObject *parent = nullptr);

    bool listen(quint16 port = 0);
    [[nodiscard]] QString origin() const { return _http.origin(); }

    [[nodiscard]] HttpServer &http() { return _http; }
    [[nodiscard]] TokenIssuer &tokens() { return _tokens; }
    [[nodiscard]] const DemoAccount &demo() const { return _demo; }

    // A fresh ID token for the demo account.
    [[nodiscard]] QString demoToken(qint64 lifetimeSeconds = 3600) const;

    // The caller's user id from a verified bearer token, or the 401 answer to send.
    struct Caller
    {
        QString userId;
        QJsonObject claims;
    };
    [[nodiscard]] std::optional<Caller> authorize(const Request &request, Response *rejection) const;
    // A "user_id" in the body or query that is not the caller's is refused:
    // the backend never lets one person act as another.
    [[nodiscard]] static bool namesSomeoneElse(const Request &request, const Caller &caller);

private:
    void registerCoreRoutes();

    HttpServer _http;
    TokenIssuer _tokens;
    DemoAccount _demo;
};

} // namespace tovana::standin
