#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace tovana {

class MixpanelAnalyticsService;
class PlatformServices;

// Named lifecycle and milestone events and the person's counters, reported
// through product analytics only. Stateless; every call returns at once.
class ConsolidatedAnalytics
{
public:
    // Reports through productAnalytics and dates with the clock of services;
    // both outlive this.
    ConsolidatedAnalytics(PlatformServices &services, MixpanelAnalyticsService &productAnalytics);

    // The current composition root's analytics.
    static ConsolidatedAnalytics &instance();

    void trackAppForeground();
    void trackAppBackground();
    // "session_created" concerns AI-chat sessions, not the analytics session.
    void trackSessionCreated(const QString &source, const std::optional<QString> &sessionId = std::nullopt,
                             const QVariantMap &properties = {});
    void trackUserActivated(const QString &sessionId, std::optional<qint64> timeToActivationMs = std::nullopt,
                            const QVariantMap &properties = {});
    void setUserActivated();
    void trackUserEngaged(int totalSessions, int totalMessages, int daysSinceSignup);
    void setUserEngaged();
    void trackUserBecamePowerUser(int totalSessions, int totalMessages, int daysSinceSignup);
    void setUserPowerUser();
    // Increments "total_sessions" and/or "total_messages" by one, sessions
    // first; only whether an argument is given counts (callers pass "increment").
    void incrementUserCounter(const std::optional<QString> &sessions = std::nullopt,
                              const std::optional<QString> &messages = std::nullopt);

private:
    MixpanelAnalyticsService &analytics() { return _productAnalytics; }

    PlatformServices &_services;
    MixpanelAnalyticsService &_productAnalytics;
};

// The shared instance.
ConsolidatedAnalytics &consolidatedAnalytics();

} // namespace tovana
