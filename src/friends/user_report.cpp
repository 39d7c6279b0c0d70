/*
 * Maps a reason's name to a report type and submits a report, telling signed out, refused and sent
 * apart in the outcome. The strings are taken by value so they live in the coroutine, while
 * services is a reference and must outlive the wait.
 */
#include "user_report.h"

#include "foundation/app_services.h"
#include "foundation/safety_api.h"
#include "foundation/toast_hub.h"

using namespace Qt::StringLiterals;

namespace tovana {

ReportType reportTypeNamed(const QString &reason)
{
    for (const ReportType candidate : allReportTypes()) {
        const QString text = reportTypeText(candidate);
        // Compares what follows the first dot, so "X.spam" matches "spam". Without a dot indexOf
        // gives -1, and mid(0) keeps the whole text.
        if (text.mid(text.indexOf(u'.') + 1) == reason)
            return candidate;
    }
    return ReportType::other;
}

QCoro::Task<UserReportOutcome> submitUserReport(AppServices &services, QString userId, ReportType type,
                                                QString description)
{
    UserReport report;
    report.reportedUserId = userId;
    report.reportType = type;
    report.description = description;
    SafetyApi safety;
    auto sending = safety.reportUserSignedIn(report);
    const auto response = co_await std::move(sending);
    if (response.reason() == ApiError::Reason::SignedOut)
        co_return UserReportOutcome{.signedOut = true};
    if (!response.isSuccess())
        co_return UserReportOutcome{.failure = response.errorMessage().value_or(u"Failed to submit report"_s)};
    services.toastHub().showSnackBar(u"Report submitted. Thank you for keeping our community safe."_s,
                                     ToastHub::Type::Success);
    co_return UserReportOutcome{.sent = true};
}

} // namespace tovana
