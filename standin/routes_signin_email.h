#pragma once

#include "caller_limit.h"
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

    // The lookup takes no token (nobody is signed in yet), so it is bounded
    // instead: at most kLookupsPerWindow answers to one caller (its network
    // address) in any kLookupWindowMs, or walking a list of addresses would
    // tell which have accounts.
    static constexpr int kLookupsPerWindow = 20;
    static constexpr qint64 kLookupWindowMs = 60'000;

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
    CallerLimit _recentLookups{kLookupsPerWindow, kLookupWindowMs};
};

} // namespace tovana::standin
