/*
 * Creates stream events and turns them back into text and hash values. Each factory wraps its
 * arguments in the struct of one variant alternative, and toString() and qHash() take the event
 * apart again through when(). Both therefore have to supply a handler for all five kinds, in the
 * order when() expects.
 */
#include "stream_event.h"

#include "core/text_form.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace tovana::chatpackage {

StreamEvent StreamEvent::token(QString token, StreamTokenType type)
{
    // The struct named here selects the alternative, and with it the index that when() switches
    // on; the private constructor accepts it after conversion to Variant.
    return StreamEvent(StreamTokenEvent{std::move(token), type});
}
StreamEvent StreamEvent::thinking(QString content)
{
    return StreamEvent(StreamThinkingEvent{std::move(content)});
}
StreamEvent StreamEvent::phase(AgentPhase phase)
{
    return StreamEvent(StreamPhaseEvent{std::move(phase)});
}
StreamEvent StreamEvent::done(QString fullText, QString responseText, std::optional<QString> thinkingText,
                              std::optional<QString> messageId)
{
    return StreamEvent(
        StreamDoneEvent{std::move(fullText), std::move(responseText), std::move(thinkingText), std::move(messageId)});
}
StreamEvent StreamEvent::error(QString message, std::optional<QString> error)
{
    return StreamEvent(StreamErrorEvent{std::move(message), std::move(error)});
}

QString StreamEvent::toString() const
{
    using namespace core::textform;
    // Handlers are matched by position: done, error, phase, thinking, token. That differs from the
    // order of the alternatives in Variant, which starts with token.
    return when(
        [](const QString &fullText, const QString &responseText, const std::optional<QString> &thinkingText,
           const std::optional<QString> &messageId) {
            // The full qualification is needed because the member StreamEvent::value() hides
            // textform's value() inside this class, despite the using directive.
            return object(u"StreamEvent.done"_s, {{u"fullText"_s, fullText},
                                                  {u"responseText"_s, responseText},
                                                  {u"thinkingText"_s, core::textform::value(thinkingText)},
                                                  {u"messageId"_s, core::textform::value(messageId)}});
        },
        [](const QString &message, const std::optional<QString> &error) {
            return object(u"StreamEvent.error"_s,
                          {{u"message"_s, message}, {u"error"_s, core::textform::value(error)}});
        },
        [](const AgentPhase &phase) {
            return object(u"StreamEvent.phase"_s, {{u"phase"_s, phase.toString()}});
        },
        [](const QString &content) {
            return object(u"StreamEvent.thinking"_s, {{u"content"_s, content}});
        },
        [](const QString &token, StreamTokenType) {
            // StreamTokenType has a single enumerator, so its name is written out; a second one
            // would need a choice here.
            return object(u"StreamEvent.token"_s, {{u"token"_s, token}, {u"type"_s, u"StreamTokenType.response"_s}});
        });
}

size_t qHash(const StreamEvent &event, size_t seed)
{
    // Mixing in the index first gives each kind its own starting seed: a token "a" starts from
    // index 0, a thinking text "a" from index 1.
    seed = qHashMulti(seed, event.value().index());
    return event.when(
        [&](const QString &fullText, const QString &responseText, const std::optional<QString> &thinkingText,
            const std::optional<QString> &messageId) {
            return core::hashOptional(messageId,
                                      core::hashOptional(thinkingText, qHashMulti(seed, fullText, responseText)));
        },
        [&](const QString &message, const std::optional<QString> &error) {
            return core::hashOptional(error, ::qHash(message, seed));
        },
        [&](const AgentPhase &phase) { return chatpackage::qHash(phase, seed); },
        [&](const QString &content) { return ::qHash(content, seed); },
        [&](const QString &token, StreamTokenType type) { return qHashMulti(seed, token, int(type)); });
}

} // namespace tovana::chatpackage
