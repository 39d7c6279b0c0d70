#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace tovana {

// A page of the route table: the page name and its arguments.
struct RouteRequest
{
    QString page;
    QVariantMap arguments;
};

// The root's route table: "/chat" opens the chat screen; join followed by a
// share code opens the party join-by-code screen. Any other name has no route.
[[nodiscard]] std::optional<RouteRequest> generateRoute(const QString &name);

} // namespace tovana
