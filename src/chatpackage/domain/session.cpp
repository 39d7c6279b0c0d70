/*
 * Renders a session as text and hashes it over the same six fields that the defaulted equality
 * compares, so equal sessions get equal hashes.
 */
#include "session.h"

#include "core/text_form.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace tovana::chatpackage {

QString Session::toString() const
{
    using namespace core::textform;
    return object(u"Session"_s, {{u"id"_s, id},
                                 {u"userId"_s, userId},
                                 {u"createdAt"_s, value(createdAt)},
                                 {u"endedAt"_s, value(endedAt)},
                                 {u"greeting"_s, value(greeting)},
                                 {u"isActive"_s, value(isActive)}});
}

size_t qHash(const Session &session, size_t seed)
{
    // Each step takes the seed the previous one returned. A field that equality ignores must not
    // enter here.
    seed = qHashMulti(seed, session.id, session.userId, session.createdAt, session.isActive);
    seed = core::hashOptional(session.endedAt, seed);
    return core::hashOptional(session.greeting, seed);
}

} // namespace tovana::chatpackage
