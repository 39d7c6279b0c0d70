/*
 * Hands out the shared attribution sink through ServiceParts, a logging one unless setInstance has
 * put another in place. The logging sink turns each call into a debug line, while the recording
 * sink copies the arguments into public fields and can be told to fail its start.
 */
#include "attribution_sink.h"

#include "service_parts.h"

#include <QLoggingCategory>

#include <stdexcept>

Q_LOGGING_CATEGORY(lcAttribution, "tovana.platform.attribution")

using namespace Qt::StringLiterals;

namespace tovana {

std::shared_ptr<AttributionSink> AttributionSink::instance()
{
    return ServiceParts::current().shared<AttributionSink>([] { return std::make_shared<LoggingAttributionSink>(); });
}

void AttributionSink::setInstance(std::shared_ptr<AttributionSink> sink)
{
    ServiceParts::current().set<AttributionSink>(std::move(sink));
}

QCoro::Task<> LoggingAttributionSink::start(QString, QString environment, QString logLevel)
{
    qCDebug(lcAttribution).noquote() << u"attribution: start (%1, log level %2)"_s.arg(environment, logLevel);
    co_return;
}

void LoggingAttributionSink::trackEvent(const QString &eventToken, const CallbackParameters &parameters)
{
    // Parameter names alone go into the log line; the values are left out.
    QStringList keys;
    for (const auto &p : parameters)
        keys.append(p.first);
    qCDebug(lcAttribution).noquote() << u"attribution: event %1 [%2]"_s.arg(eventToken, keys.join(u", "_s));
}

QCoro::Task<> RecordingAttributionSink::start(QString token, QString env, QString level)
{
    // Counted before the failure check, so a start that throws still counts but leaves the token,
    // environment and level as they were.
    ++startCount;
    if (startFails)
        throw std::runtime_error("attribution platform unavailable");
    appToken = token;
    environment = env;
    logLevel = level;
    co_return;
}

void RecordingAttributionSink::trackEvent(const QString &eventToken, const CallbackParameters &parameters)
{
    events.append(Event{eventToken, parameters});
}

} // namespace tovana
