#include "session_dto.h"

#include "foundation/json_read.h"
#include "foundation/ordered_json.h"
#include "platform/clock.h"

using namespace Qt::StringLiterals;

namespace tovana::chatpackage {

namespace {
// Microseconds from the backend are cut to milliseconds, not rounded.
std::optional<QDateTime> dateTimeOf(const QString &text)
{
    const auto parsed = JsonRead::isoDateTime(text, JsonRead::FinerThanMs::Cut);
    return parsed.isValid() ? std::optional(parsed) : std::nullopt;
}
} // namespace

SessionDTO SessionDTO::fromJson(const QJsonObject &json)
{
    SessionDTO dto;
    dto.sessionId = JsonRead::text(json, u"session_id"_s, JsonRead::Wording::NotA);
    dto.userId = JsonRead::text(json, u"user_id"_s, JsonRead::Wording::NotA);
    dto.createdAt = JsonRead::text(json, u"created_at"_s, JsonRead::Wording::NotA);
    dto.endedAt = JsonRead::text(json, u"ended_at"_s, JsonRead::Wording::NotA);
    dto.greeting = JsonRead::text(json, u"greeting"_s, JsonRead::Wording::NotA);
    dto.isActive = JsonRead::flag(json, u"is_active"_s, JsonRead::Wording::NotA);
    return dto;
}

QByteArray SessionDTO::toJson() const
{
    return orderedJsonObject({{u"session_id"_s, JsonRead::orNull(sessionId)},
                              {u"user_id"_s, JsonRead::orNull(userId)},
                              {u"created_at"_s, JsonRead::orNull(createdAt)},
                              {u"ended_at"_s, JsonRead::orNull(endedAt)},
                              {u"greeting"_s, JsonRead::orNull(greeting)},
                              {u"is_active"_s, isActive ? QJsonValue(*isActive) : QJsonValue(QJsonValue::Null)}});
}

Session SessionDTO::toDomain() const
{
    Session session;
    session.id = sessionId.value_or(QString());
    session.userId = userId.value_or(QString());
    const auto created = createdAt ? dateTimeOf(*createdAt) : std::nullopt;
    // A start that is missing or unreadable becomes the current time, while an unreadable end
    // simply stays absent.
    session.createdAt = created ? *created : Clock::instance().now();
    session.endedAt = endedAt ? dateTimeOf(*endedAt) : std::nullopt;
    session.greeting = greeting;
    // A record that does not mention is_active counts as an active session.
    session.isActive = isActive.value_or(true);
    return session;
}

} // namespace tovana::chatpackage
