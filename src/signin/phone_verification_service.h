#pragma once

#include "foundation/api_base_service.h"

#include <QJsonObject>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace tovana {

struct PhoneVerificationStatus
{
    bool phoneVerified = false;

    // "phone_verified"; absent or null counts as false.
    static PhoneVerificationStatus fromJson(const QJsonObject &json);
};

struct SendCodeResult
{
    bool success = false;
    std::optional<QString> error; // the text to show the person
    bool autoVerified = false;    // verified at once (test numbers); no code was sent
};

struct VerifyCodeResult
{
    bool success = false;
    std::optional<QString> error;
};

// The backend's three phone calls. None raises: every failure becomes its
// result (the status check says not verified).
class PhoneVerificationService : public ApiBaseService
{
public:
    QCoro::Task<PhoneVerificationStatus> checkPhoneVerificationStatus(QString token, QString userId);
    QCoro::Task<SendCodeResult> sendVerificationCode(QString token, QString phoneNumber, QString userId);
    QCoro::Task<VerifyCodeResult> verifyCode(QString token, QString code, QString phoneNumber, QString userId);
};

} // namespace tovana
