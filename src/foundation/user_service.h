#pragma once

#include "api_base_service.h"
#include "authentication_service.h"
#include "bio_generation_result.h"
#include "create_user_request.h"
#include "user_model.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace tovana {

// The answer of a username check.
struct HandleAvailabilityResult
{
    bool available = false;
    std::optional<QString> reason;
};

// The answer of a username change.
struct SetHandleResult
{
    bool success = false;
    std::optional<QString> handle;
    std::optional<QString> error;
    std::optional<QDateTime> cooldownEnd;
    bool isTaken = false;
};

// The client of the person's own account record. Every call makes sure the
// token can be sent (refreshing it, or sending the person to sign-in once),
// runs through the retry loop and reads the body as JSON. The raising calls
// raise ApiServiceError with a text for the person; the bool calls answer
// false and getUserId the empty text instead.
class UserService : public ApiBaseService
{
public:
    using Context = QPointer<QObject>;

    QCoro::Task<UserModel> getUserData(Context context, QString userId, QString token);
    // The same read, with the record's members beyond UserModel (the bio).
    QCoro::Task<QJsonObject> getUserRecord(Context context, QString userId, QString token);
    QCoro::Task<CreateUserModal> createUser(Context context, QString firstName, QString lastName, QString token,
                                            QString userId);
    QCoro::Task<CreateUserModal> createUserWithTimezone(Context context, QString firstName, QString lastName,
                                                        QString token, QString userId);
    // The same with the stored token: nothing, and nothing sent, when no
    // token is stored.
    QCoro::Task<std::optional<CreateUserModal>> createUserWithTimezone(Context context, QString firstName,
                                                                       QString lastName, QString userId);
    QCoro::Task<bool> updateUserSummary(Context context, std::optional<QString> ethnicity,
                                        std::optional<QString> gender, std::optional<QString> pastTherapyExperience,
                                        std::optional<QString> spiritualAffiliation, QString token, QString userId);
    QCoro::Task<bool> updateUserTimezone(Context context, QString timezone, QString token, QString userId);
    QCoro::Task<bool> setOnboardingCompleted(Context context, QString token, QString userId);
    QCoro::Task<HandleAvailabilityResult> checkHandleAvailability(Context context, QString handle, QString token);
    QCoro::Task<SetHandleResult> setHandle(Context context, QString handle, QString token);
    QCoro::Task<BioGenerationResult> generateBio(Context context, QString token);
    QCoro::Task<QString> getUserId(Context context, QString token);

    // The same calls with the stored token: nothing is sent, and nothing
    // answered, when no token is stored.
    QCoro::Task<std::optional<QJsonObject>> getUserRecord(Context context, QString userId);
    QCoro::Task<std::optional<HandleAvailabilityResult>> checkHandleAvailability(Context context, QString handle);
    QCoro::Task<std::optional<SetHandleResult>> setHandle(Context context, QString handle);
    QCoro::Task<std::optional<BioGenerationResult>> generateBio(Context context);

private:
    // The token to send; raises PlainException "Authentication failed".
    QCoro::Task<QString> sendableToken(Context context, QString token);
    QCoro::Task<HttpResponse> send(QByteArray method, QString path, QString token, std::optional<QJsonObject> body,
                                   std::optional<QueryParams> query = std::nullopt);
    QCoro::Task<HttpResponse> attempt(QByteArray method, QString path, QString token, std::optional<QJsonObject> body,
                                      std::optional<QueryParams> query);
    QCoro::Task<HttpResponse> userInfoAttempt(QString token, QString userId);
    // The body's "error" as text, or "Error " and the status.
    QString failureText(const HttpResponse &response);
    QCoro::Task<CreateUserModal> create(Context context, QString path, QJsonObject body, QString token);
    QCoro::Task<bool> update(Context context, QJsonObject body, QString token, QString failureLog);

    AuthenticationService _auth;
};

} // namespace tovana
