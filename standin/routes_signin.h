#pragma once

#include "standin_backend.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

namespace tovana::standin {

// Session start: phone verification with one-time codes, handle generation
// from the names, and the completion of invites for new accounts. Codes the
// stand-in "sends" are kept here for tests and printed on stdout.
class SigninArea : public RouteArea
{
public:
    struct PendingCode
    {
        QString userId;
        QString phoneNumber;
        QString code;
        bool expired = false;
    };
    struct InviteCompletion
    {
        QString code;
        QString newUserId;
    };

    explicit SigninArea(StandinBackend &backend);

    // User id -> verified number. The demo account starts verified.
    QHash<QString, QString> verifiedPhones;
    // Numbers the backend verifies at once, without a code.
    QSet<QString> autoVerifiedNumbers{QStringLiteral("+15550001234")};
    // Sends allowed per number before 429.
    int maxSendsPerNumber = 5;
    QHash<QString, int> sendCounts;
    // The latest code per user.
    QHash<QString, PendingCode> pendingCodes;
    // Invite code -> inviting user id.
    QHash<QString, QString> inviteCodes{{QStringLiteral("TOVANA-DEMO"), QStringLiteral("inviter-demo")}};
    QList<InviteCompletion> completions;
    // Names each generate request carried.
    QList<QJsonObject> generateRequests;

    // The code last sent to this number, empty when none.
    [[nodiscard]] QString lastCodeFor(const QString &phoneNumber) const;
    // Every pending code answers 410 from now on.
    void expireCodes();

private:
    void registerRoutes();
    StandinBackend &_backend;
};

} // namespace tovana::standin
