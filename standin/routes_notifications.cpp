/*
 * Answers reads and partial updates of notification preferences and takes device registrations,
 * each stored under the authorized user's id. A user without a stored record sees the defaults,
 * and the first update turns them into a record of their own.
 */
#include "routes_notifications.h"

using namespace Qt::StringLiterals;

namespace tovana::standin {

namespace {
// The keys an update may change; others in the body are dropped without an error.
const QStringList kPreferenceKeys{u"session_reminders"_s,
                                  u"weekly_insights"_s,
                                  u"important_updates"_s,
                                  u"min_days_between"_s,
                                  u"has_seen_notification_screen"_s,
                                  u"notification_skipped_at"_s,
                                  u"notifications_enabled"_s};

// This has to cover the same keys as kPreferenceKeys, because an update starts from this object
// and so stores a full record.
QJsonObject defaults()
{
    return QJsonObject{{u"session_reminders"_s, true},
                       {u"weekly_insights"_s, true},
                       {u"important_updates"_s, true},
                       {u"min_days_between"_s, 2},
                       {u"has_seen_notification_screen"_s, false},
                       {u"notification_skipped_at"_s, QJsonValue()},
                       {u"notifications_enabled"_s, false}};
}
} // namespace

NotificationsArea::NotificationsArea(StandinBackend &backend)
    : _backend(backend)
{
    backend.http().route("GET", u"/notifications/preferences"_s, [this](const Request &r) {
        Response rejection;
        const auto who = _backend.authorize(r, &rejection);
        if (!who)
            return rejection;
        return Response::json(preferencesOf(who->userId));
    });

    backend.http().route("PUT", u"/notifications/preferences"_s, [this](const Request &r) {
        Response rejection;
        const auto who = _backend.authorize(r, &rejection);
        if (!who)
            return rejection;
        const auto body = r.jsonBody();
        // Starting from the current record keeps what the body leaves out. A first update of
        // {"min_days_between": 5} stores 5 beside the other six defaults.
        auto record = preferencesOf(who->userId);
        for (const auto &key : kPreferenceKeys) {
            // Presence decides, not the value: an explicit null overwrites, and types are not
            // checked.
            if (body.contains(key))
                record.insert(key, body.value(key));
        }
        preferences.insert(who->userId, record);
        return Response::json(record);
    });

    backend.http().route("POST", u"/notifications/register"_s, [this](const Request &r) {
        Response rejection;
        const auto who = _backend.authorize(r, &rejection);
        if (!who)
            return rejection;
        const auto body = r.jsonBody();
        // toString() gives an empty string for a value that is not a string, so a numeric token is
        // refused like a missing one.
        if (body.value(u"deviceToken"_s).toString().isEmpty())
            return Response::error(400, u"deviceToken is required"_s);
        // One registration is kept per user: a second device replaces the first.
        registrations.insert(who->userId, body);
        return Response::json(QJsonObject{{u"message"_s, u"Device registered"_s}});
    });
}

QJsonObject NotificationsArea::preferencesOf(const QString &userId) const
{
    return preferences.value(userId, defaults());
}

} // namespace tovana::standin
