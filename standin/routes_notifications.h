#pragma once

#include "standin_backend.h"

#include <QHash>
#include <QJsonObject>

namespace tovana::standin {

// Notification preferences and push-device registration.
class NotificationsArea : public RouteArea
{
public:
    explicit NotificationsArea(StandinBackend &backend);

    // The stored record of the seven preference keys, per user.
    [[nodiscard]] QJsonObject preferencesOf(const QString &userId) const;

    QHash<QString, QJsonObject> preferences;
    // user id -> {"deviceToken", "platform", "device_id"}
    QHash<QString, QJsonObject> registrations;

private:
    StandinBackend &_backend;
};

} // namespace tovana::standin
