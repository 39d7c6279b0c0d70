#pragma once

#include "call/call_roster.h"

#include <QStringList>

namespace tovana::test {

// A call's roster of the given people, each "userId" or "userId=Name"; the
// id "me" is the local person.
inline void fillRoster(CallRoster &roster, const QStringList &people)
{
    QList<CallParticipant> list;
    for (const auto &entry : people) {
        CallParticipant p;
        p.userId = entry.section(u'=', 0, 0);
        p.name = entry.section(u'=', 1);
        p.isLocal = p.userId == u"me";
        list.append(p);
    }
    roster.replace(list);
}

} // namespace tovana::test
