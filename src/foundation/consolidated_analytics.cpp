/*
 * Turns lifecycle and milestone calls into event names and property maps for the Mixpanel service.
 * The track methods send events, the set methods write lasting properties on the person, and the
 * counters are incremented there. A milestone therefore takes two calls, one of each kind, and
 * neither triggers the other. Whether a milestone has been reached is for the caller to decide,
 * since nothing here compares totals or remembers earlier calls.
 */
#include "consolidated_analytics.h"

#include "app_services.h"
#include "platform/platform_services.h"

#include "mixpanel_analytics_service.h"
#include "platform/clock.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
// Entries in over replace those in base under the same key. base is taken by value, so the
// caller's map is left alone.
QVariantMap merged(QVariantMap base, const QVariantMap &over)
{
    for (auto it = over.cbegin(); it != over.cend(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

// Shared by the engaged and power-user events, so both report the same three keys.
QVariantMap milestone(int totalSessions, int totalMessages, int daysSinceSignup)
{
    return QVariantMap{{u"total_sessions"_s, totalSessions},
                       {u"total_messages"_s, totalMessages},
                       {u"days_since_signup"_s, daysSinceSignup}};
}
} // namespace

ConsolidatedAnalytics::ConsolidatedAnalytics(PlatformServices &services, MixpanelAnalyticsService &productAnalytics)
    : _services(services)
    , _productAnalytics(productAnalytics)
{
}

ConsolidatedAnalytics &ConsolidatedAnalytics::instance()
{
    // Looked up on every call and not cached, so a change of the current AppServices takes effect
    // at once.
    return AppServices::current().analytics();
}

ConsolidatedAnalytics &consolidatedAnalytics()
{
    return ConsolidatedAnalytics::instance();
}

void ConsolidatedAnalytics::trackAppForeground()
{
    analytics().track(u"app_foreground"_s);
}

void ConsolidatedAnalytics::trackAppBackground()
{
    analytics().track(u"app_background"_s);
}

void ConsolidatedAnalytics::trackSessionCreated(const QString &source, const std::optional<QString> &sessionId,
                                                const QVariantMap &properties)
{
    QVariantMap base{{u"source"_s, source}};
    // Without an id the key is left out entirely, not sent as an empty value.
    if (sessionId)
        base.insert(u"session_id"_s, *sessionId);
    // The caller's properties win: passing "source" among them overrides the source argument.
    analytics().track(u"session_created"_s, merged(base, properties));
}

void ConsolidatedAnalytics::trackUserActivated(const QString &sessionId, std::optional<qint64> timeToActivationMs,
                                               const QVariantMap &properties)
{
    QVariantMap base{{u"session_id"_s, sessionId}};
    // Zero is a given value and is sent; only an unset optional drops the key.
    if (timeToActivationMs)
        base.insert(u"time_to_activation_ms"_s, *timeToActivationMs);
    analytics().track(u"user_activated"_s, merged(base, properties));
}

void ConsolidatedAnalytics::setUserActivated()
{
    // The date comes from the injected clock, and each call writes the current time anew, so call
    // it once, on activation.
    analytics().setUserProperties({{u"has_activated"_s, true}, {u"activation_date"_s, _services.clock().now()}});
}

void ConsolidatedAnalytics::trackUserEngaged(int totalSessions, int totalMessages, int daysSinceSignup)
{
    analytics().track(u"user_engaged"_s, milestone(totalSessions, totalMessages, daysSinceSignup));
}

void ConsolidatedAnalytics::setUserEngaged()
{
    analytics().setUserProperties({{u"is_engaged"_s, true}, {u"engagement_date"_s, _services.clock().now()}});
}

void ConsolidatedAnalytics::trackUserBecamePowerUser(int totalSessions, int totalMessages, int daysSinceSignup)
{
    analytics().track(u"user_became_power_user"_s, milestone(totalSessions, totalMessages, daysSinceSignup));
}

void ConsolidatedAnalytics::setUserPowerUser()
{
    analytics().setUserProperties({{u"is_power_user"_s, true}, {u"power_user_date"_s, _services.clock().now()}});
}

void ConsolidatedAnalytics::incrementUserCounter(const std::optional<QString> &sessions,
                                                 const std::optional<QString> &messages)
{
    // The two tests are independent, so one call can raise both counters, and a call without
    // arguments does nothing.
    if (sessions)
        analytics().incrementUserProperty(u"total_sessions"_s);
    if (messages)
        analytics().incrementUserProperty(u"total_messages"_s);
}

} // namespace tovana
