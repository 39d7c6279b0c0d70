#pragma once

#include "api_base_service.h"
#include "authentication_service.h"
#include "intake_records.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

namespace tovana {

// The intake record's read and update, and the two questionnaire gates of
// the connect screen. Created where used.
class IntakeService : public ApiBaseService
{
public:
    using Context = QPointer<QObject>;

    // Both raise ApiServiceError with a text for the person.
    QCoro::Task<IntakeResponseDataModel> getInTake(Context context, QString userId, QString token);
    // The same read with the stored token (the empty one when none is
    // stored, which the backend refuses).
    QCoro::Task<IntakeResponseDataModel> getInTake(Context context, QString userId);
    QCoro::Task<InTakeResponseModel> updateIntakeAPI(Context context, InTakeModelRequest request, QString token);

    // Never raise: any failure answers false.
    QCoro::Task<bool> hasCompletedPhase1(Context context, QString token, QString userId);
    // The same with the stored token; nothing, and nothing asked, when no
    // token is stored.
    QCoro::Task<std::optional<bool>> hasCompletedPhase1(Context context, QString userId);
    QCoro::Task<bool> hasCompletedPhase2(Context context, QString token, QString userId);

    // The settings key that remembers a completed second phase for a user.
    [[nodiscard]] static QString phase2Key(const QString &userId);

private:
    QCoro::Task<QString> sendableToken(Context context, QString token);
    QString failureText(const HttpResponse &response);
    QCoro::Task<HttpResponse> getIntakeAttempt(QString userId, QString token);
    QCoro::Task<HttpResponse> updateIntakeAttempt(QByteArray body, QString token);

    AuthenticationService _auth;
};

} // namespace tovana
