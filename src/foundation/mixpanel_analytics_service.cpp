/*
 * Turns event keys and properties into named analytics events and passes them to the platform's
 * sink. The specialised track methods merge their own fields with the caller's and end in track,
 * which sanitizes them and then either queues the event or emits it, depending on whether
 * _platform is set. initialize sets _platform only once the sink has started, then settles device
 * id, common properties and session before it drains the queue. Session, user, screen and time are
 * read at emission, so a queued event carries the values of that later moment.
 */
#include "mixpanel_analytics_service.h"

#include "app_services.h"
#include "platform/platform_services.h"

#include "env_config.h"
#include "network_failure.h"
#include "platform/analytics_sink.h"
#include "platform/clock.h"
#include "platform/key_value_store.h"
#include "uuid_generator.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QPointer>
#include <QRegularExpression>

Q_LOGGING_CATEGORY(lcProductAnalytics, "tovana.foundation.analytics")

#ifndef TOVANA_MIXPANEL_PROJECT_TOKEN
#define TOVANA_MIXPANEL_PROJECT_TOKEN ""
#endif

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
const auto kDeviceIdKey = u"mixpanel_device_id"_s;
const auto kTimerLabel = u"chat_response_time"_s;

// Declared ahead because sanitizeMap and sanitizeValue call each other to reach nested maps and
// lists.
QVariant sanitizeValue(const QVariant &value);

QVariantMap sanitizeMap(const QVariantMap &map)
{
    QVariantMap out;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (!it.value().isNull())
            out.insert(it.key(), sanitizeValue(it.value()));
    }
    return out;
}

QString isoText(const QDateTime &dateTime)
{
    // Milliseconds always, "Z" only for UTC; local times carry no zone.
    auto text = dateTime.toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s);
    if (dateTime.timeSpec() == Qt::UTC)
        text += u'Z';
    return text;
}

QVariant sanitizeValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return isoText(value.toDateTime());
    case QMetaType::QVariantMap:
        return sanitizeMap(value.toMap());
    // A hash is first copied into a map so that nested hashes lose their null entries by the same
    // rule.
    case QMetaType::QVariantHash: {
        const auto hash = value.toHash();
        QVariantMap map;
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            map.insert(it.key(), it.value());
        return sanitizeMap(map);
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        // Nulls inside lists stay; only map entries fall away.
        QVariantList out;
        // Keeping a null holds the positions: a list of 1, null, 3 still has three elements. Maps
        // inside the list are sanitized as usual.
        for (const auto &element : value.toList())
            out.append(element.isNull() ? QVariant() : sanitizeValue(element));
        return out;
    }
    default:
        return value;
    }
}

} // namespace

MixpanelAnalyticsService::MixpanelAnalyticsService(PlatformServices &services)
    : _services(&services)
{
}

MixpanelAnalyticsService &MixpanelAnalyticsService::instance()
{
    return AppServices::current().productAnalytics();
}

MixpanelAnalyticsService &mixpanelAnalytics()
{
    return MixpanelAnalyticsService::instance();
}

QCoro::Task<> MixpanelAnalyticsService::initialize()
{
    if (_platform)
        co_return;
    // The sink stays in a local until it has started. Were _platform set now, events tracked
    // during the wait would go to a sink that is not ready. If start throws, _platform stays null,
    // the queue is kept and initialize can be called again.
    auto platform = _services->analyticsSink();
    // The service is a part of its root, which may go while the platform starts.
    QPointer<QObject> alive(&_context);
    // Automatic events off, tracking not opted out.
    co_await platform->start(QStringLiteral(TOVANA_MIXPANEL_PROJECT_TOKEN), false, false);
    if (!alive)
        co_return;
    if (_platform)
        co_return; // another initialize finished while this one waited
    _platform = platform;
    _platform->setLoggingEnabled(false);

    // The order matters from here on: identify, the common properties and the session all read the
    // device id, and the session's first event should already carry the common properties.
    _initializeDeviceId();
    _collectDeviceInfo();
    if (_deviceId)
        _platform->identify(*_deviceId);
    _registerStaticSuperProperties();
    _startSession();
    // Fields without a value are passed as null and dropped by track, so the event lists only what
    // is known.
    track(u"app_launch"_s, {{u"platform"_s, _platformName ? QVariant(*_platformName) : QVariant()},
                            {u"os_version"_s, _osVersion ? QVariant(*_osVersion) : QVariant()},
                            {u"app_version"_s, _appVersion ? QVariant(*_appVersion) : QVariant()},
                            {u"device_model"_s, _deviceModel ? QVariant(*_deviceModel) : QVariant()}});
    // Drained last, so session_started and app_launch come before the events that waited, and
    // those have a session id to carry.
    _drainPendingEvents();
}

void MixpanelAnalyticsService::_initializeDeviceId()
{
    auto &store = _services->settingsStore();
    _deviceId = store.getString(kDeviceIdKey);
    // Written back at once, so later runs find the same id and count as the same device.
    if (!_deviceId) {
        _deviceId = UuidGenerator::generateV4();
        store.setString(kDeviceIdKey, *_deviceId);
    }
}

void MixpanelAnalyticsService::_collectDeviceInfo()
{
    try {
        _appVersion = EnvConfig::appVersion() + u'+' + EnvConfig::buildNumber();
        // The version is joined as "1.2.0+34" from version 1.2.0 and build 34. Should either read
        // throw, both fields are cleared together and simply stay out of the events.
        _platformName = u"unknown"_s;
    } catch (...) {
        _appVersion.reset();
        _platformName.reset();
    }
}

void MixpanelAnalyticsService::_registerStaticSuperProperties()
{
    QVariantMap properties;
    if (_deviceId)
        properties.insert(u"device_id"_s, *_deviceId);
    if (_platformName)
        properties.insert(u"platform"_s, *_platformName);
    if (_appVersion)
        properties.insert(u"app_version"_s, *_appVersion);
    // Kept here as well as registered with the sink, because _buildEventProperties starts from
    // this copy.
    _staticSuperProperties = properties;
    if (!properties.isEmpty())
        _platform->registerSuperProperties(properties);
}

void MixpanelAnalyticsService::_startSession()
{
    // The start time in milliseconds plus eight characters of a UUID, as in
    // "1700000000000-3f2a9c1e", keeps two sessions begun in the same millisecond apart. It is set
    // before track so that the event is built with it.
    _sessionId = QString::number(_services->clock().nowMs()) + u'-' + UuidGenerator::generateV4().left(8);
    track(u"session_started"_s,
          {{u"session_id"_s, *_sessionId}, {u"device_id"_s, _deviceId ? QVariant(*_deviceId) : QVariant()}});
}

void MixpanelAnalyticsService::_drainPendingEvents()
{
    if (_pending.isEmpty())
        return;
    // The member is emptied before the loop, which then runs over a list that nothing else can
    // change. The events go straight to _emit since track sanitized them when it queued them.
    const auto pending = std::exchange(_pending, {});
    for (const auto &event : pending)
        _emit(event.eventKey, event.properties, event.value);
}

void MixpanelAnalyticsService::track(const QString &eventKey, const QVariantMap &properties, double value)
{
    // Sanitized before the branch, so queued and direct events hold the same form of properties.
    const auto sanitized = sanitizeAttributes(properties);
    if (!_platform) {
        // Bounded: the queue keeps its first 200; later ones are dropped.
        if (_pending.size() < kMaxPendingEvents)
            _pending.append({eventKey, sanitized, value});
        return;
    }
    _emit(eventKey, sanitized, value);
}

void MixpanelAnalyticsService::_emit(const QString &eventKey, const QVariantMap &properties, double value)
{
    _platform->track(formatEventName(eventKey), _buildEventProperties(eventKey, properties, value));
}

QVariantMap MixpanelAnalyticsService::_buildEventProperties(const QString &eventKey, const QVariantMap &properties,
                                                            double value) const
{
    // Later inserts win. The caller's properties come last and can replace a common field: a
    // property "value" of 5 overrides the default 1.0.
    auto out = _staticSuperProperties;
    if (_sessionId)
        out.insert(u"session_id"_s, *_sessionId);
    if (_userId)
        out.insert(u"user_id"_s, *_userId);
    if (_currentScreen)
        out.insert(u"screen"_s, *_currentScreen);
    out.insert(u"value"_s, value);
    out.insert(u"event_key"_s, eventKey);
    out.insert(u"timestamp_ms"_s, _services->clock().nowMs());
    for (auto it = properties.cbegin(); it != properties.cend(); ++it)
        out.insert(it.key(), it.value());
    for (auto it = out.begin(); it != out.end();) {
        if (it.value().isNull())
            it = out.erase(it);
        else
            ++it;
    }
    return out;
}

QString MixpanelAnalyticsService::formatEventName(const QString &eventKey)
{
    if (eventKey.isEmpty())
        return eventKey;
    // A run of separators counts as one: "chat--message_sent" becomes "Chat Message Sent".
    static const QRegularExpression separators(u"[_-]+"_s);
    auto spaced = eventKey;
    spaced.replace(separators, u" "_s);
    QStringList words;
    // Only the first letter of a word is raised and the rest is left alone, so "userID_set" gives
    // "UserID Set".
    for (const auto &piece : spaced.split(u' ', Qt::SkipEmptyParts))
        words.append(piece.left(1).toUpper() + piece.mid(1));
    const auto name = words.join(u' ');
    // A key made up of separators, such as "___", yields no words and is returned unchanged so
    // that the event still has a name.
    return name.isEmpty() ? eventKey : name;
}

QVariantMap MixpanelAnalyticsService::sanitizeAttributes(const QVariantMap &properties)
{
    return sanitizeMap(properties);
}

void MixpanelAnalyticsService::trackScreen(const QString &screenName, const QVariantMap &properties)
{
    // Set before track, so when the event is emitted directly, screen_view already names the new
    // screen in its common "screen" field.
    _currentScreen = screenName;
    // A missing previous_screen gives an invalid value here, which track then drops.
    QVariantMap out{{u"screen_name"_s, screenName}, {u"previous_screen"_s, properties.value(u"previous_screen"_s)}};
    for (auto it = properties.cbegin(); it != properties.cend(); ++it)
        out.insert(it.key(), it.value());
    track(u"screen_view"_s, out);
}

void MixpanelAnalyticsService::trackError(const QString &message, const QVariantMap &properties)
{
    _trackError(message, u"String"_s, properties);
}

void MixpanelAnalyticsService::trackError(const std::exception &error, const QVariantMap &properties)
{
    // The exception's type name fills error_type, where the text overload puts "String"; the two
    // are told apart by that field.
    _trackError(QString::fromUtf8(error.what()), NetworkFailure::typeName(error), properties);
}

void MixpanelAnalyticsService::_trackError(const QString &message, const QString &type, const QVariantMap &properties)
{
    QVariantMap out{{u"error_message"_s, message}, {u"error_type"_s, type}};
    for (auto it = properties.cbegin(); it != properties.cend(); ++it)
        out.insert(it.key(), it.value());
    track(u"error"_s, out);
}

void MixpanelAnalyticsService::trackButtonClick(const QVariantMap &properties)
{
    // "send_message" is only a default: a "button" entry from the caller replaces it in the loop.
    QVariantMap out{{u"button"_s, u"send_message"_s}};
    for (auto it = properties.cbegin(); it != properties.cend(); ++it)
        out.insert(it.key(), it.value());
    track(u"button_click"_s, out);
}

void MixpanelAnalyticsService::trackChatMessage(const QString &step, const QVariantMap &properties)
{
    static const QHash<QString, QString> keys{{u"send_attempt"_s, u"chat_message_sent"_s},
                                              {u"response_received"_s, u"chat_response_received"_s},
                                              {u"response_error"_s, u"chat_response_failed"_s}};
    QVariantMap out{{u"chat_step"_s, step}};
    for (auto it = properties.cbegin(); it != properties.cend(); ++it)
        out.insert(it.key(), it.value());
    // A step without a key of its own is sent as chat_flow_event; its raw name remains readable in
    // chat_step.
    track(keys.value(step, u"chat_flow_event"_s), out);
}

void MixpanelAnalyticsService::setUserId(const QString &userId)
{
    // Stored even before the platform has started, so events emitted later carry the id; the calls
    // to the sink below need a started platform.
    _userId = userId;
    if (!_platform)
        return;
    if (!userId.isEmpty()) {
        // The new id is linked to the device id before identify switches to it. An id equal to the
        // device id needs no link.
        if (_deviceId && *_deviceId != userId)
            _platform->alias(userId, *_deviceId);
        _platform->identify(userId);
        _platform->peopleSet(u"user_id"_s, userId);
        track(u"user_identified"_s, {{u"user_id"_s, userId}});
    } else {
        // Signing out resets the sink first and then identifies the device again, as at start; the
        // other way round, the reset would follow the identification.
        _platform->reset();
        if (_deviceId)
            _platform->identify(*_deviceId);
    }
}

void MixpanelAnalyticsService::setUserProperties(const QVariantMap &properties)
{
    // Unlike events, profile changes are not queued: before the platform has started they are
    // dropped, here and in incrementUserProperty.
    if (!_platform)
        return;
    const auto sanitized = sanitizeAttributes(properties);
    for (auto it = sanitized.cbegin(); it != sanitized.cend(); ++it)
        _platform->peopleSet(it.key(), it.value());
}

void MixpanelAnalyticsService::incrementUserProperty(const QString &name)
{
    if (_platform)
        _platform->peopleIncrement(name, 1.0);
}

void MixpanelAnalyticsService::startTimer()
{
    // A second start replaces the first, so the time runs from the latest one.
    _timers.insert(kTimerLabel, _services->clock().nowMs());
}

void MixpanelAnalyticsService::endTimer()
{
    const auto it = _timers.constFind(kTimerLabel);
    // Ending without a start sends nothing, and since the entry is erased below, a second end is
    // also ignored.
    if (it == _timers.constEnd())
        return;
    // Read before the erase, which invalidates the iterator. A start at 1000 and an end at 3500
    // give 2500, sent both as duration_ms and as the event's value.
    const auto elapsedMs = _services->clock().nowMs() - it.value();
    _timers.erase(it);
    track(u"timing"_s, {{u"label"_s, kTimerLabel}, {u"duration_ms"_s, elapsedMs}}, double(elapsedMs));
}

} // namespace tovana
