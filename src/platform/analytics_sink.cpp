/*
 * Supplies the two analytics sinks and the access to the current one. The logging sink writes
 * event names to a debug category and drops the rest. The recording sink appends identities,
 * properties and events to one shared list, calls, whose order is the order of arrival. Its query
 * methods filter copies out of that list, while start and the logging switch are kept in separate
 * fields.
 */
#include "analytics_sink.h"

#include "platform_services.h"

#include <QLoggingCategory>

#include <stdexcept>

Q_LOGGING_CATEGORY(lcAnalyticsSink, "tovana.platform.analytics")

using namespace Qt::StringLiterals;

namespace tovana {

std::shared_ptr<AnalyticsSink> AnalyticsSink::instance()
{
    return PlatformServices::current().analyticsSink();
}

QCoro::Task<> LoggingAnalyticsSink::start(QString, bool, bool)
{
    // The co_return makes this body a coroutine, so the caller gets a task that can be awaited
    // although nothing is done.
    co_return;
}

void LoggingAnalyticsSink::track(const QString &eventName, const QVariantMap &)
{
    // Only the name: properties carry ids that have no place in a log.
    qCDebug(lcAnalyticsSink).noquote() << "[Analytics]" << eventName;
}

QCoro::Task<> RecordingAnalyticsSink::start(QString projectToken, bool trackAutomaticEvents,
                                            bool optOutTrackingByDefault)
{
    // The count and arguments are stored before the failure check, so a failed start is recorded
    // too.
    ++startCount;
    startToken = projectToken;
    startTrackAutomaticEvents = trackAutomaticEvents;
    startOptedOut = optOutTrackingByDefault;
    // The exception is held by the task and reaches the caller when it awaits the result.
    if (startFails)
        throw std::runtime_error("analytics platform could not start");
    co_return;
}

void RecordingAnalyticsSink::identify(const QString &distinctId)
{
    calls.append({u"identify"_s, distinctId, {}, {}});
}

void RecordingAnalyticsSink::alias(const QString &alias, const QString &distinctId)
{
    // The new alias goes into name and the existing id into value; swapping them would mislead
    // readers of calls.
    calls.append({u"alias"_s, alias, {}, distinctId});
}

void RecordingAnalyticsSink::reset()
{
    calls.append({u"reset"_s, {}, {}, {}});
}

void RecordingAnalyticsSink::registerSuperProperties(const QVariantMap &properties)
{
    calls.append({u"register"_s, {}, properties, {}});
}

void RecordingAnalyticsSink::track(const QString &eventName, const QVariantMap &properties)
{
    calls.append({u"track"_s, eventName, properties, {}});
}

void RecordingAnalyticsSink::peopleSet(const QString &name, const QVariant &value)
{
    calls.append({u"set"_s, name, {}, value});
}

void RecordingAnalyticsSink::peopleIncrement(const QString &name, double amount)
{
    calls.append({u"increment"_s, name, {}, amount});
}

QList<RecordingAnalyticsSink::Call> RecordingAnalyticsSink::tracked() const
{
    return callsOf(u"track"_s);
}

QList<RecordingAnalyticsSink::Call> RecordingAnalyticsSink::callsOf(const QString &op) const
{
    // Returns copies, so later calls do not change a list already handed out.
    QList<Call> out;
    for (const auto &c : calls) {
        if (c.op == op)
            out.append(c);
    }
    return out;
}

QList<QVariantMap> RecordingAnalyticsSink::propertiesOf(const QString &eventName) const
{
    QList<QVariantMap> found;
    for (const auto &call : tracked()) {
        if (call.name == eventName)
            found.append(call.properties);
    }
    return found;
}

QList<RecordingAnalyticsSink::Call> RecordingAnalyticsSink::eventsWithKey(const QString &eventKey) const
{
    QList<Call> found;
    for (const auto &call : tracked()) {
        // A tracked event without this property reads as an empty string, so it does not match a
        // non-empty key.
        if (call.properties.value(QStringLiteral("event_key")).toString() == eventKey)
            found.append(call);
    }
    return found;
}

QList<QVariantMap> RecordingAnalyticsSink::propertiesWithKey(const QString &eventKey) const
{
    QList<QVariantMap> found;
    for (const auto &call : eventsWithKey(eventKey))
        found.append(call.properties);
    return found;
}

} // namespace tovana
