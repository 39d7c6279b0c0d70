#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <QCoroTask>

#include <exception>
#include <memory>
#include <optional>

namespace tovana {

class AnalyticsSink;
class PlatformServices;

// The product-analytics service every subsystem reports its events to: a
// snake_case key becomes a Title Case event name with the common properties
// added. Events reported before the platform has started wait in a queue of
// at most 200 and go out once it has.
class MixpanelAnalyticsService
{
public:
    // Sends to the analytics sink of services and reads its clock and
    // settings store; services outlives this.
    explicit MixpanelAnalyticsService(PlatformServices &services);

    // The current composition root's service.
    static MixpanelAnalyticsService &instance();

    // Starts the platform and the analytics session; a second call after a
    // successful one does nothing. A platform that cannot start raises.
    QCoro::Task<> initialize();
    [[nodiscard]] bool isReady() const { return _platform != nullptr; }

    void track(const QString &eventKey, const QVariantMap &properties = {}, double value = 1.0);
    void trackScreen(const QString &screenName, const QVariantMap &properties = {});
    void trackError(const QString &message, const QVariantMap &properties = {});
    void trackError(const std::exception &error, const QVariantMap &properties = {});
    void trackButtonClick(const QVariantMap &properties = {});
    void trackChatMessage(const QString &step, const QVariantMap &properties = {});

    // An empty id means signed out.
    void setUserId(const QString &userId);
    void setUserProperties(const QVariantMap &properties);
    void incrementUserProperty(const QString &name);

    // The one response timer, "chat_response_time".
    void startTimer();
    void endTimer();

    [[nodiscard]] std::optional<QString> sessionId() const { return _sessionId; }
    [[nodiscard]] std::optional<QString> deviceId() const { return _deviceId; }
    [[nodiscard]] qsizetype pendingCount() const { return _pending.size(); }

    // "Dm Compose New Message Tapped" from "dm_compose_new_message_tapped".
    [[nodiscard]] static QString formatEventName(const QString &eventKey);
    // Drops null entries of maps (also nested) and turns date-times into ISO-8601 text.
    [[nodiscard]] static QVariantMap sanitizeAttributes(const QVariantMap &properties);

    static constexpr qsizetype kMaxPendingEvents = 200;

private:
    struct PendingEvent
    {
        QString eventKey;
        QVariantMap properties;
        double value = 1.0;
    };

    void _trackError(const QString &message, const QString &type, const QVariantMap &properties);
    void _emit(const QString &eventKey, const QVariantMap &properties, double value);
    [[nodiscard]] QVariantMap _buildEventProperties(const QString &eventKey, const QVariantMap &properties,
                                                    double value) const;
    void _initializeDeviceId();
    void _collectDeviceInfo();
    void _registerStaticSuperProperties();
    void _startSession();
    void _drainPendingEvents();

    PlatformServices *_services;
    std::shared_ptr<AnalyticsSink> _platform;
    QList<PendingEvent> _pending;
    QHash<QString, qint64> _timers;
    std::optional<QString> _sessionId;
    std::optional<QString> _userId;
    std::optional<QString> _deviceId;
    std::optional<QString> _platformName;
    std::optional<QString> _appVersion;
    std::optional<QString> _osVersion;   // never filled on the desktop
    std::optional<QString> _deviceModel; // never filled on the desktop
    std::optional<QString> _currentScreen;
    QVariantMap _staticSuperProperties;
    // Tells a coroutine that resumes after this object went.
    QObject _context;
};

// The shared instance, for callers that prefer a function.
MixpanelAnalyticsService &mixpanelAnalytics();

} // namespace tovana
