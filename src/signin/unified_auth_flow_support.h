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

// What the e-mail flow's steps share (UnifiedAuthFlowState is written over
// two files: the sign-in side and the sign-up side with its confirmation).
namespace auth_flow_detail {

inline constexpr qint64 kReferralSettleMs = 500;

// The session's ID token; a session whose tokens are an error cannot give one.
QString idTokenOf(const AuthSession &session);
QString attributeValue(const QList<AuthUserAttribute> &attributes, const QString &key);
std::optional<QString> subjectOf(const QList<AuthUserAttribute> &attributes);
// Signs a session out when it belongs to another account; answers whether a
// session of `address` is signed in now.
QCoro::Task<bool> adoptableSession(QString address);
QString errorText(std::exception_ptr error);
void track(const QString &event, const QVariantMap &properties = {});
void toast(const QString &message, ToastHub::Type type);
// The error's own type name as the identity client renders it.
QString errorTypeName(const AuthException &error);
void navigateAfterPhoneVerification(PhoneVerificationController *screen);

} // namespace auth_flow_detail
} // namespace tovana
