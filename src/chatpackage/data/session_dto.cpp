#include "session_dto.h"

#include "json_fields.h"

#include "foundation/ordered_json.h"
#include "platform/clock.h"

using namespace Qt::StringLiterals;

namespace tovana::chatpackage {

namespace {
QJsonValue orNull(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}
} // namespace

SessionDTO SessionDTO::fromJson(const QJsonObject &json)
{
    SessionDTO dto;
    dto.sessionId = jsonfields::text(json, u"session_id"_s);
    dto.userId = jsonfields::text(json, u"user_id"_s);
    dto.createdAt = jsonfields::text(json, u"created_at"_s);
    dto.endedAt = jsonfields::text(json, u"ended_at"_s);
    dto.greeting = jsonfields::text(json, u"greeting"_s);
    dto.isActive = jsonfields::flag(json, u"is_active"_s);
    return dto;
}

QByteArray SessionDTO::toJson() const
{
    return orderedJsonObject({{u"session_id"_s, orNull(sessionId)},
                              {u"user_id"_s, orNull(userId)},
                              {u"created_at"_s, orNull(createdAt)},
                              {u"ended_at"_s, orNull(endedAt)},
                              {u"greeting"_s, orNull(greeting)},
                              {u"is_active"_s, isActive ? QJsonValue(*isActive) : QJsonValue(QJsonValue::Null)}});
}

Session SessionDTO::toDomain() const
{
    Session session;
    session.id = sessionId.value_or(QString());
    session.userId = userId.value_or(QString());
    const auto created = createdAt ? jsonfields::parseDateTime(*createdAt) : std::nullopt;
    session.createdAt = created ? *created : Clock::instance().now();
    session.endedAt = endedAt ? jsonfields::parseDateTime(*endedAt) : std::nullopt;
    session.greeting = greeting;
    session.isActive = isActive.value_or(true);
    return session;
}

} // namespace tovana::chatpackage
