#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace tovana {

// The social-network app-events platform as the app uses it: activate the
// app, enable advertiser tracking and log named events. The desktop build
// sends nothing anywhere; the default sink only logs.
class AppEventsSink
{
public:
    virtual ~AppEventsSink() = default;

    // Each raises std::exception when the platform refuses.
    virtual QCoro::Task<> activateApp() = 0;
    virtual QCoro::Task<> setAdvertiserTracking(bool enabled, bool collectionEnabled) = 0;
    virtual void logEvent(const QString &name, const std::optional<QVariantMap> &parameters) = 0;

    static std::shared_ptr<AppEventsSink> instance();
    // nullptr restores the logging sink.
    static void setInstance(std::shared_ptr<AppEventsSink> sink);
};

class LoggingAppEventsSink final : public AppEventsSink
{
public:
    QCoro::Task<> activateApp() override;
    QCoro::Task<> setAdvertiserTracking(bool enabled, bool collectionEnabled) override;
    void logEvent(const QString &name, const std::optional<QVariantMap> &parameters) override;
};

class RecordingAppEventsSink final : public AppEventsSink
{
public:
    struct Event
    {
        QString name;
        std::optional<QVariantMap> parameters;
    };

    QCoro::Task<> activateApp() override;
    QCoro::Task<> setAdvertiserTracking(bool enabled, bool collectionEnabled) override;
    void logEvent(const QString &name, const std::optional<QVariantMap> &parameters) override;

    bool activateFails = false;
    bool trackingFails = false;
    int activateCount = 0;
    int trackingCount = 0;
    bool trackingEnabled = false;
    bool collectionEnabled = false;
    QList<Event> events;
};

} // namespace tovana
