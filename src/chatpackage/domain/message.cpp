/*
 * Gives messages and their agent phases a text form and a hash. Both cover the same fields, and a
 * message includes its phases in each. A field may enter qHash only if equality compares it too,
 * otherwise equal messages could land in different hash buckets.
 */
#include "message.h"

#include "core/text_form.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace tovana::chatpackage {

QString senderName(MessageSender sender)
{
    return sender == MessageSender::User ? u"MessageSender.user"_s : u"MessageSender.assistant"_s;
}

QString statusName(MessageStatus status)
{
    switch (status) {
    case MessageStatus::Streaming:
        return u"MessageStatus.streaming"_s;
    case MessageStatus::Completed:
        return u"MessageStatus.completed"_s;
    // Failed leaves the switch and shares the return below, which also covers a value outside the
    // enumerators.
    case MessageStatus::Failed:
        break;
    }
    return u"MessageStatus.failed"_s;
}

QString AgentPhase::toString() const
{
    using namespace core::textform;
    return object(u"AgentPhase"_s,
                  {{u"phase"_s, phase}, {u"timestamp"_s, value(timestamp)}, {u"description"_s, value(description)}});
}

QString Message::toString() const
{
    using namespace core::textform;
    return object(u"Message"_s, {{u"id"_s, id},
                                 {u"sessionId"_s, sessionId},
                                 {u"content"_s, content},
                                 {u"sender"_s, senderName(sender)},
                                 {u"timestamp"_s, value(timestamp)},
                                 {u"thinkingContent"_s, value(thinkingContent)},
                                 {u"agentPhases"_s, value(agentPhases)},
                                 {u"isSaved"_s, value(isSaved)},
                                 {u"status"_s, status ? statusName(*status) : u"null"_s}});
}

size_t qHash(const AgentPhase &phase, size_t seed)
{
    seed = qHashMulti(seed, phase.phase, phase.timestamp);
    return core::hashOptional(phase.description, seed);
}

size_t qHash(const Message &message, size_t seed)
{
    seed = qHashMulti(seed, message.id, message.sessionId, message.content, int(message.sender), message.timestamp);
    seed = core::hashOptional(message.thinkingContent, seed);
    if (message.agentPhases) {
        // Each phase's hash seeds the next, so order counts. An absent list and an empty one leave
        // the seed alike; they collide, which a hash may do.
        for (const auto &phase : *message.agentPhases)
            seed = qHash(phase, seed);
    }
    seed = core::hashOptional(message.isSaved, seed);
    return message.status ? qHashMulti(seed, int(*message.status) + 1) : seed;
}

} // namespace tovana::chatpackage
