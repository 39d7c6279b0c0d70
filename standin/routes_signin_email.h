#pragma once

#include "standin_backend.h"

#include <QHash>
#include <QList>
#include <QString>

namespace tovana::standin {

// The e-mail sign-up's backend calls: the account lookup by address and the
// referral validation and download tracking of a referred new account.
class SigninEmailArea : public RouteArea
{
public:
    explicit SigninEmailArea(StandinBackend &backend);

    struct Referral
    {
        QString code;
        QString referrerId;
        QString newUserId;
        bool valid = false;
    };

    // Addresses the backend should report as unconfirmed accounts.
    QHash<QString, bool> unconfirmedEmails;
    QList<Referral> referrals;
    QList<QString> trackedDownloads; // user ids

private:
    void registerRoutes();

    StandinBackend &_backend;
};

} // namespace tovana::standin
