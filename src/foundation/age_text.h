#pragma once

#include <QDateTime>
#include <QString>

namespace tovana {

// How long ago something happened, in the largest whole unit: "Just now"
// (under a minute, a time in the future included), "5m ago", "3h ago",
// "2d ago", "1w ago". The match history and the inbox rows both say it so.
[[nodiscard]] QString ageText(const QDateTime &time, const QDateTime &now);

} // namespace tovana
