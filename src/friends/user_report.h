#pragma once

#include "foundation/report_type.h"

#include <QString>

#include <QCoroTask>

namespace tovana {

class AppServices;

// What became of a report about a person.
struct UserReportOutcome
{
    bool sent = false;
    // No token: nothing was asked of the backend.
    bool signedOut = false;
    // The backend's words when it refused.
    QString failure;
};

// The report dialog's reason (the type's own name, "explicitContent") as its
// type; a name it does not know is "other".
[[nodiscard]] ReportType reportTypeNamed(const QString &reason);

// Sends one report about `userId` for the signed-in person and, when the
// backend took it, thanks the person in a snack bar. The conversation's
// header and the friends screen report through it.
QCoro::Task<UserReportOutcome> submitUserReport(AppServices &services, QString userId, ReportType type,
                                                QString description);

} // namespace tovana
