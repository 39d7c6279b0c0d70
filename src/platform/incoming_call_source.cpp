#include "incoming_call_source.h"

using namespace Qt::StringLiterals;

namespace tovana {

QVariantMap IncomingCallSource::body(const QString &callId, const QString &callerName, const QString &avatar,
                                     const QString &callType)
{
    return {{u"id"_s, callId},
            {u"callerName"_s, callerName},
            {u"avatar"_s, avatar},
            {u"extra"_s, QVariantMap{{u"call_type"_s, callType}}}};
}

} // namespace tovana
