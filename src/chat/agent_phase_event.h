#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace tovana {

// One phase report of the chat stream: which step of its work the backend
// runs or has finished for the answer being written.
struct AgentPhaseEvent
{
    QString type;
    QString phase;
    QString status;
    QString title;
    QString description;
    std::optional<qint64> durationMs;
    std::optional<QJsonObject> metadata;

    // Throws std::invalid_argument when a text key is missing or a key holds
    // the wrong kind of value.
    static AgentPhaseEvent fromJson(const QJsonObject &json);
    [[nodiscard]] QJsonObject toJson() const;

    [[nodiscard]] bool isRunning() const { return status == QLatin1String("running"); }
    [[nodiscard]] QString toString() const;

    // Whether the phase indicator shows anything for these phases.
    [[nodiscard]] static bool indicatorVisible(const QList<AgentPhaseEvent> &phases, bool isActive);

    friend bool operator==(const AgentPhaseEvent &, const AgentPhaseEvent &) = default;
};

} // namespace tovana
