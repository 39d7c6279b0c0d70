/*
 * Reads one phase report from JSON, writes it back and decides whether a list of reports calls for
 * the indicator. The five text keys are mandatory, while duration and metadata may be missing or
 * null; a wrong kind throws std::invalid_argument, so a caller gets a complete event or none.
 */
#include "agent_phase_event.h"

#include "foundation/json_read.h"

#include <QJsonValue>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

QString requiredText(const QJsonObject &json, const QString &key)
{
    const auto value = json.value(key);
    // A missing key reads as Undefined and fails this test too; an empty string passes.
    if (!value.isString())
        throw std::invalid_argument(("AgentPhaseEvent: \"" + key + "\" must be a text").toStdString());
    return value.toString();
}

} // namespace

AgentPhaseEvent AgentPhaseEvent::fromJson(const QJsonObject &json)
{
    AgentPhaseEvent event;
    event.type = requiredText(json, u"type"_s);
    event.phase = requiredText(json, u"phase"_s);
    event.status = requiredText(json, u"status"_s);
    event.title = requiredText(json, u"title"_s);
    event.description = requiredText(json, u"description"_s);

    const auto duration = json.value(u"duration_ms"_s);
    if (duration.isDouble()) {
        const double d = duration.toDouble();
        const auto whole = JsonRead::checkedInteger<qint64>(d);
        // JSON numbers arrive as doubles, so the value is converted and compared with itself:
        // 1500.0 gives 1500, while 1500.5 matches no integer and throws.
        if (!whole || double(*whole) != d)
            throw std::invalid_argument("AgentPhaseEvent: \"duration_ms\" must be an integer");
        event.durationMs = *whole;
    } else if (!duration.isUndefined() && !duration.isNull()) {
        throw std::invalid_argument("AgentPhaseEvent: \"duration_ms\" must be an integer");
    }

    const auto metadata = json.value(u"metadata"_s);
    if (metadata.isObject())
        event.metadata = metadata.toObject();
    else if (!metadata.isUndefined() && !metadata.isNull())
        throw std::invalid_argument("AgentPhaseEvent: \"metadata\" must be an object");
    return event;
}

QJsonObject AgentPhaseEvent::toJson() const
{
    // Absent optionals are written as null, which fromJson reads back as absent. The duration is
    // written as a double, which is exact for integers up to 2^53.
    return QJsonObject{{u"type"_s, type},
                       {u"phase"_s, phase},
                       {u"status"_s, status},
                       {u"title"_s, title},
                       {u"description"_s, description},
                       {u"duration_ms"_s, durationMs ? QJsonValue(double(*durationMs)) : QJsonValue()},
                       {u"metadata"_s, metadata ? QJsonValue(*metadata) : QJsonValue()}};
}

QString AgentPhaseEvent::toString() const
{
    return u"AgentPhaseEvent(type: "_s + type + u", phase: "_s + phase + u", status: "_s + status + u", title: "_s
           + title + u")"_s;
}

bool AgentPhaseEvent::indicatorVisible(const QList<AgentPhaseEvent> &phases, bool isActive)
{
    if (phases.isEmpty() || !isActive)
        return false;
    // One running phase is enough, wherever it stands in the list; a list of finished phases shows
    // nothing.
    return std::any_of(phases.cbegin(), phases.cend(), [](const AgentPhaseEvent &p) { return p.isRunning(); });
}

} // namespace tovana
