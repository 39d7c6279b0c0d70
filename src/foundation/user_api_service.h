#pragma once

#include "base_api_service.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

namespace tovana {

// User calls that never raise: handle search, contact lookup by phone
// number, blocking, and reading and updating a profile. Created where used.
class UserApiService : public BaseApiService
{
public:
    QCoro::Task<ApiResponse<QJsonObject>> searchByHandle(QString query, QString token);
    // These three with the stored token: nothing, and nothing sent, when no
    // token is stored.
    QCoro::Task<std::optional<ApiResponse<QJsonObject>>> searchByHandle(QString query);
    QCoro::Task<std::optional<ApiResponse<QList<QJsonObject>>>> lookupContactsByPhone(QStringList phoneNumbers);
    QCoro::Task<std::optional<ApiResponse<QSet<QString>>>> getBlockedUserIDs();

    // The objects under the answer's "matches".
    QCoro::Task<ApiResponse<QList<QJsonObject>>> lookupContactsByPhone(QStringList phoneNumbers, QString token);
    QCoro::Task<ApiResponse<QJsonObject>> blockUser(QString targetUserId, QString token, QString ownUserId);
    // The text forms of the answer's "blocked_user_ids".
    QCoro::Task<ApiResponse<QSet<QString>>> getBlockedUserIDs(QString token);
    QCoro::Task<ApiResponse<QJsonObject>> getUserProfile(QString token, QString userId);
    // The body is the changes with "user_id" set to userId; a change cannot
    // name another account.
    QCoro::Task<ApiResponse<QJsonObject>> updateUserProfile(QString token, QJsonObject changes, QString userId);

    // The same with the stored token: nothing, and nothing sent, when no
    // token is stored.
    QCoro::Task<std::optional<ApiResponse<QJsonObject>>> getUserProfile(QString userId);
    QCoro::Task<std::optional<ApiResponse<QJsonObject>>> blockUser(QString targetUserId, QString ownUserId);
    QCoro::Task<std::optional<ApiResponse<QJsonObject>>> updateUserProfile(QJsonObject changes, QString userId);
};

} // namespace tovana
