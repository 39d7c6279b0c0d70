#pragma once

#include "foundation/api_base_service.h"

#include <QJsonObject>
#include <QString>

#include <QCoroTask>

namespace tovana {

// The referral calls made once a referred person's account exists. No time
// limit of their own and no retry; each raises PlainException on any status
// but 200.
class ReferralService : public ApiBaseService
{
public:
    // The backend's answer (its "valid" says whether the code counted).
    QCoro::Task<QJsonObject> validateReferral(QString newUserId, QString referralCode, QString token);
    QCoro::Task<> trackDownload(QString token, QString userId);
};

} // namespace tovana
