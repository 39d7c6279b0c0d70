#pragma once

#include "http_server.h"
#include "port_hold.h"
#include "token_issuer.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>

#include <memory>
#include <optional>
#include <vector>

namespace tovana::standin {

// The seeded account that the README's run command signs in with. Its
// address has to pass the client's e-mail check (a top-level domain of two
// to four letters).
struct DemoAccount
{
    QString userId = QStringLiteral("7f3c2a10-5b8e-4d21-9a6f-0c1d2e3f4a5b");
    QString email = QStringLiteral("demo@tovana.dev");
    QString firstName = QStringLiteral("Demo");
    QString lastName = QStringLiteral("User");
    QString phoneNumber = QStringLiteral("+15555550100");
    QString handle = QStringLiteral("demo");
};

// One area of the backend (users, intake, chat, ...): its routes and its
// in-memory state. Each area lives in its own routes_<area>.cpp and is
// installed once by StandinBackend's constructor.
class RouteArea
{
public:
    virtual ~RouteArea() = default;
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
    // An outage: the HTTP server and the messaging socket stop answering and
    // cut their connections; back up, both listen again on the same ports
    // with their state kept (a restart over the same data folder).
    void setDown(bool down);
    [[nodiscard]] bool isDown() const { return _down; }
    [[nodiscard]] QString origin() const { return _http.origin(); }

    [[nodiscard]] HttpServer &http() { return _http; }
    [[nodiscard]] TokenIssuer &tokens() { return _tokens; }
    [[nodiscard]] const DemoAccount &demo() const { return _demo; }
    // A second seeded account, for a second app instance to be matched with
    // the first. Same password as the demo account.
    [[nodiscard]] const DemoAccount &second() const { return _second; }

    // A third seeded account, suspended for three days from the start: the
    // ban check and the reads on the way from sign-in to the suspended
    // screen answer it (authenticateOwn), every other route refuses it.
    // Same password.
    [[nodiscard]] const DemoAccount &suspended() const { return _suspended; }

    // A fresh ID token for the demo account.
    [[nodiscard]] QString demoToken(qint64 lifetimeSeconds = 3600) const;
    [[nodiscard]] QString secondToken(qint64 lifetimeSeconds = 3600) const;
    [[nodiscard]] QString suspendedToken(qint64 lifetimeSeconds = 3600) const;

    // User id -> the ban record the ban check answers while it holds. A
    // temporary ban ends at its "ban_expires_at".
    QHash<QString, QJsonObject> suspensions;
    [[nodiscard]] bool isSuspended(const QString &userId) const;

    // Creates and keeps an area; the area registers its routes in its constructor.
    template<typename Area>
    Area &addArea()
    {
        auto area = std::make_unique<Area>(*this);
        auto &ref = *area;
        _areas.push_back(std::move(area));
        return ref;
    }
    // The first installed area of that type (tests reach into its state).
    template<typename Area>
    Area *area() const
    {
        for (const auto &a : _areas) {
            if (auto *typed = dynamic_cast<Area *>(a.get()))
                return typed;
        }
        return nullptr;
    }

    // The caller's user id from a verified bearer token, or the answer to
    // send: 401 without one, 403 "account_suspended" for a suspended account.
    struct Caller
    {
        QString userId;
        QJsonObject claims;
    };
    [[nodiscard]] std::optional<Caller> authorize(const Request &request, Response *rejection) const;
    // The verified token alone, suspended or not (the ban check's own caller).
    [[nodiscard]] std::optional<Caller> authenticate(const Request &request, Response *rejection) const;
    // authenticate(), and a 403 when the request's "user_id" names someone
    // else: for the few reads of one's own account that a suspended person
    // still gets answered (who they are, their record, their phone status),
    // so that signing in reaches the home container and its ban check.
    [[nodiscard]] std::optional<Caller> authenticateOwn(const Request &request, Response *rejection) const;
    // authorize(), and a 403 when the request's "user_id" names someone else.
    [[nodiscard]] std::optional<Caller> authorizeOwn(const Request &request, Response *rejection) const;
    // Who asks, for a limit of their own: the person of a verified bearer
    // token, else the client's network address (a caller not signed in).
    [[nodiscard]] QString callerKey(const Request &request) const;
    // A "user_id" in the body or query that is not the caller's is refused:
    // the backend never lets one person act as another.
    [[nodiscard]] static bool namesSomeoneElse(const Request &request, const Caller &caller);

private:
    void registerCoreRoutes();

    HttpServer _http;
    bool _down = false;
    quint16 _httpPortWhileDown = 0;
    quint16 _socketPortWhileDown = 0;
    // The closed servers' ports, kept while down.
    std::unique_ptr<PortHold> _httpHold;
    std::unique_ptr<PortHold> _socketHold;
    TokenIssuer _tokens;
    DemoAccount _demo;
    DemoAccount _second{QStringLiteral("b2c4e6a8-1d3f-4a5b-8c7d-9e0f1a2b3c4d"),
                        QStringLiteral("friend@tovana.dev"),
                        QStringLiteral("Jamie"),
                        QStringLiteral("Rivers"),
                        QStringLiteral("+15555550103"),
                        QStringLiteral("jamie")};
    DemoAccount _suspended{QStringLiteral("5e1d7c3b-9a2f-4b8e-a6d4-2c0f8e1b7a93"),
                           QStringLiteral("suspended@tovana.dev"),
                           QStringLiteral("Sam"),
                           QStringLiteral("Stone"),
                           QStringLiteral("+15555550104"),
                           QStringLiteral("sam_stone")};
    std::vector<std::unique_ptr<RouteArea>> _areas;
};

} // namespace tovana::standin
