#pragma once

#include <QString>

namespace tovana {

// Counts a sent message towards the person's engagement milestones
// (week retention, activation, engaged, power user) and reports each
// milestone the first time it is reached. The counts live in the
// preferences, so they carry over from one screen and one run to the next.
class EngagementMilestones
{
public:
    static void countMessage(const QString &userId, const QString &sessionId);
};

} // namespace tovana
