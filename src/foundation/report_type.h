#pragma once

#include <QList>
#include <QString>

namespace tovana {

// Why a person reports another.
enum class ReportType {
    harassment,
    explicitContent,
    hateSpeech,
    inappropriate,
    sexualContent,
    violence,
    spam,
    ageMisrepresentation,
    disrespectful,
    madeUncomfortable,
    contactExchange,
    other,
};

// Every reason, in the order the report dialog lists them.
[[nodiscard]] QList<ReportType> allReportTypes();
// The text sent as "report_type".
[[nodiscard]] QString reportTypeWire(ReportType type);
// The label shown in the report dialog and used in the default description.
[[nodiscard]] QString reportTypeLabel(ReportType type);
// "ReportType." and the value's name, as analytics callers record it.
[[nodiscard]] QString reportTypeText(ReportType type);

} // namespace tovana
