/*
 * Implements the app-events sinks: one writes debug lines, the other records calls and can be told
 * to fail. The process-wide instance lives in ServiceParts, with the logging sink as its default.
 */
#include "app_events_sink.h"

#include "service_parts.h"

#include <QLoggingCategory>

#include <stdexcept>

Q_LOGGING_CATEGORY(lcAppEvents, "tovana.platform.appevents")

using namespace Qt::StringLiterals;

namespace tovana {

std::shared_ptr<AppEventsSink> AppEventsSink::instance()
{
    return ServiceParts::current().shared<AppEventsSink>([] { return std::make_shared<LoggingAppEventsSink>(); });
}

void AppEventsSink::setInstance(std::shared_ptr<AppEventsSink> sink)
{
    ServiceParts::current().set<AppEventsSink>(std::move(sink));
}

QCoro::Task<> LoggingAppEventsSink::activateApp()
{
    qCDebug(lcAppEvents) << "app events: activate";
    co_return;
}

QCoro::Task<> LoggingAppEventsSink::setAdvertiserTracking(bool enabled, bool collection)
{
    qCDebug(lcAppEvents) << "app events: advertiser tracking" << enabled << collection;
    co_return;
}

void LoggingAppEventsSink::logEvent(const QString &name, const std::optional<QVariantMap> &parameters)
{
    // Logs parameter names without their values. Missing parameters and an empty map both print as
    // "[]".
    qCDebug(lcAppEvents).noquote() << u"app events: %1 [%2]"_s.arg(name, parameters ? parameters->keys().join(u", "_s)
                                                                                    : QString());
}

QCoro::Task<> RecordingAppEventsSink::activateApp()
{
    ++activateCount;
    // The attempt is already counted when this throws, so activateCount includes failures.
    if (activateFails)
        throw std::runtime_error("app events platform unavailable");
    co_return;
}

QCoro::Task<> RecordingAppEventsSink::setAdvertiserTracking(bool enabled, bool collection)
{
    ++trackingCount;
    // Throwing here leaves the two flags at their earlier values, although trackingCount has
    // risen.
    if (trackingFails)
        throw std::runtime_error("advertiser tracking refused");
    trackingEnabled = enabled;
    collectionEnabled = collection;
    co_return;
}

void RecordingAppEventsSink::logEvent(const QString &name, const std::optional<QVariantMap> &parameters)
{
    // Keeps the optional as given, so an event without parameters stays distinct from one with an
    // empty map.
    events.append(Event{name, parameters});
}

} // namespace tovana
