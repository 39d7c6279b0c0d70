/*
 * Builds the bodies of call events and merges what successive events say into one record per call
 * id. report() runs note() before it emits, so a listener that looks the call up while handling
 * the event already finds its details.
 */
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

void IncomingCallSource::note(const QVariantMap &body)
{
    const auto callId = body.value(u"id"_s).toString();
    if (callId.isEmpty())
        return;
    const auto callType = body.value(u"extra"_s).toMap().value(u"call_type"_s);
    const auto name = body.value(u"callerName"_s).toString();
    // Any string counts as a type, even an empty one; a missing entry does not.
    const bool newType = callType.typeId() == QMetaType::QString;
    if (!newType && name.isEmpty())
        return;
    // This lookup creates the record, so bodies that bring neither name nor type must have
    // returned before it.
    auto &caller = _callers[callId];
    if (!caller.callType && newType)
        caller.callType = callType.toString();
    if (caller.name.isEmpty() && !name.isEmpty()) {
        caller.name = name;
        caller.avatar = body.value(u"avatar"_s).toString();
    }
}

void IncomingCallSource::report(const QString &kind, const QVariantMap &body)
{
    note(body);
    Q_EMIT callEvent(kind, body);
}

QVariantMap IncomingCallSource::bodyOf(const QString &callId) const
{
    const auto caller = this->caller(callId);
    QVariantMap out{{u"id"_s, callId}, {u"callerName"_s, caller.name}, {u"avatar"_s, caller.avatar}};
    // Without a known type "extra" is left out, so note() would not take this body as naming one.
    if (caller.callType)
        out.insert(u"extra"_s, QVariantMap{{u"call_type"_s, *caller.callType}});
    return out;
}

} // namespace tovana
