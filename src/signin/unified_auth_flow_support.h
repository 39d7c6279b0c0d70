#pragma once

#include "foundation/toast_hub.h"
#include "platform/identity_client.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <QCoroTask>

#include <exception>
#include <optional>

namespace tovana {

class PhoneVerificationController;

// What the e-mail flow's parts share.
namespace auth_flow_detail {

inline const QString kLogTag = QStringLiteral("[UnifiedAuthFlow]");
inline constexpr qint64 kReferralSettleMs = 500;

QString attributeValue(const QList<AuthUserAttribute> &attributes, const QString &key);
// Signs a session out when it belongs to another account; answers whether a
// session of `address` is signed in now.
QCoro::Task<bool> adoptableSession(QString address);
QString errorText(std::exception_ptr error);
void toast(const QString &message, ToastHub::Type type);
void navigateAfterPhoneVerification(PhoneVerificationController *screen);

} // namespace auth_flow_detail
} // namespace tovana
