/*
 * Defines the events a streamed answer consists of: tokens, thinking text, agent phases, and a
 * closing done or error event. StreamEvent holds exactly one of the five structs in a variant,
 * filled by a static factory. Readers either test with is() and fetch with as(), or pass five
 * handlers to when(), which picks the matching one. Equality and hashing cover the kind as well as
 * the fields.
 */
#pragma once

#include "message.h"

#include <QString>

#include <optional>
#include <variant>

namespace tovana::chatpackage {

// Reasoning text travels as thinking events, so every token is answer text.
enum class StreamTokenType { Response };

struct StreamTokenEvent
{
    QString token;
    StreamTokenType type = StreamTokenType::Response;
    bool operator==(const StreamTokenEvent &) const = default;
};
struct StreamThinkingEvent
{
    QString content;
    bool operator==(const StreamThinkingEvent &) const = default;
};
struct StreamPhaseEvent
{
    AgentPhase phase;
    bool operator==(const StreamPhaseEvent &) const = default;
};
struct StreamDoneEvent
{
    QString fullText;
    // The chat notifier stores this text as the assistant message's content and leaves fullText
    // unread.
    QString responseText;
    std::optional<QString> thinkingText;
    // The backend's id of the assistant message.
    std::optional<QString> messageId;
    bool operator==(const StreamDoneEvent &) const = default;
};
struct StreamErrorEvent
{
    QString message;
    // A detail text or the trace of the failure.
    std::optional<QString> error;
    bool operator==(const StreamErrorEvent &) const = default;
};

// One event of a streamed answer.
class StreamEvent
{
public:
    using Variant =
        std::variant<StreamTokenEvent, StreamThinkingEvent, StreamPhaseEvent, StreamDoneEvent, StreamErrorEvent>;

    // Yields a token event with empty text, since StreamTokenEvent is the first alternative of the
    // variant.
    StreamEvent() = default;
    static StreamEvent token(QString token, StreamTokenType type = StreamTokenType::Response);
    static StreamEvent thinking(QString content);
    static StreamEvent phase(AgentPhase phase);
    static StreamEvent done(QString fullText, QString responseText, std::optional<QString> thinkingText = std::nullopt,
                            std::optional<QString> messageId = std::nullopt);
    static StreamEvent error(QString message, std::optional<QString> error = std::nullopt);

    template<typename K>
    [[nodiscard]] bool is() const
    {
        return std::holds_alternative<K>(_value);
    }
    // Throws std::bad_variant_access when the event holds another kind, so test with is() first.
    // The reference is valid only as long as the event lives and is not reassigned.
    template<typename K>
    [[nodiscard]] const K &as() const
    {
        return std::get<K>(_value);
    }
    [[nodiscard]] const Variant &value() const { return _value; }

    // Calls the handler of this event's variant with the variant's fields.
    template<typename Done, typename Error, typename Phase, typename Thinking, typename Token>
    auto when(Done done, Error error, Phase phase, Thinking thinking, Token token) const
    {
        // The case numbers follow the order of alternatives in Variant; moving or inserting one
        // means renumbering them. All five handlers must return the same type, because the return
        // type is deduced.
        switch (_value.index()) {
        case 0:
            return token(std::get<0>(_value).token, std::get<0>(_value).type);
        case 1:
            return thinking(std::get<1>(_value).content);
        case 2:
            return phase(std::get<2>(_value).phase);
        case 3: {
            const auto &e = std::get<3>(_value);
            return done(e.fullText, e.responseText, e.thinkingText, e.messageId);
        }
        default:
            break;
        }
        // Index 4, the error event, leaves the switch through default and is read here, which
        // gives the function a return on its last path.
        const auto &e = std::get<4>(_value);
        return error(e.message, e.error);
    }

    [[nodiscard]] QString toString() const;
    bool operator==(const StreamEvent &) const = default;

private:
    // Private, so other code obtains new events from the factories or the default constructor.
    explicit StreamEvent(Variant value)
        : _value(std::move(value))
    {
    }
    Variant _value;
};

size_t qHash(const StreamEvent &event, size_t seed = 0);

} // namespace tovana::chatpackage
