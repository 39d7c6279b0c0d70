/*
 * Decides whether the account or the device is suspended, relying on a stored answer between daily
 * requests. checkBanStatus() finds the user id, loads the answer kept for that id and returns it
 * while it is fresh; otherwise it asks the backend and stores a 200 or device-ban answer through
 * _saveCachedStatus(). The answer, its time and its owner live in three settings keys, with a copy
 * of answer and owner in memory. Other outcomes leave the stored record as it was.
 */
#include "ban_status_service.h"

#include "app_services.h"
#include "device_fingerprint_service.h"
#include "env_config.h"
#include "json_read.h"
#include "network_failure.h"
#include "platform/clock.h"
#include "platform/service_parts.h"
#include "preferences.h"
#include "request_pipeline.h"
#include "token_provider.h"

#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcBanStatus, "tovana.foundation.banstatus")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
// The three keys form one record, written together by _saveCachedStatus() and dropped together by
// removeStoredStatus(). A further key has to be added in both places, or it would outlive the
// rest.
const auto kBanCachedKey = u"ban_status_cached"_s;
const auto kBanLastCheckKey = u"ban_status_last_check"_s;
// Whose answer the two keys above hold.
const auto kBanUserKey = u"ban_status_user_id"_s;
const auto kDeviceBanMessage = u"This device has been suspended due to a violation of our community guidelines."_s;

QString plural(qint64 count, const QString &unit)
{
    return u"%1 %2%3"_s.arg(count).arg(unit, count == 1 ? QString() : u"s"_s);
}
} // namespace

// Reads both the backend's reply and the text that _saveCachedStatus() stored. Flags without a
// value fall back to "not banned" and "may appeal".
BanStatus BanStatus::fromJson(const QJsonObject &json)
{
    BanStatus status;
    status.isBanned = JsonRead::flag(json, u"is_banned"_s).value_or(false);
    status.banType = JsonRead::text(json, u"ban_type"_s);
    status.banReason = JsonRead::text(json, u"ban_reason"_s);
    status.banExpiresAt = JsonRead::text(json, u"ban_expires_at"_s);
    status.banMessage = JsonRead::text(json, u"ban_message"_s);
    status.canAppeal = JsonRead::flag(json, u"can_appeal"_s).value_or(true);
    status.isDeviceBanned = JsonRead::flag(json, u"is_device_banned"_s).value_or(false);
    return status;
}

// The member names must match those in fromJson(), because _loadCachedStatus() reads this output
// back from the settings.
QJsonObject BanStatus::toJson() const
{
    return QJsonObject{
        {u"is_banned"_s, isBanned},
        {u"ban_type"_s, JsonRead::orNull(banType)},
        {u"ban_reason"_s, JsonRead::orNull(banReason)},
        {u"ban_expires_at"_s, JsonRead::orNull(banExpiresAt)},
        {u"ban_message"_s, JsonRead::orNull(banMessage)},
        {u"can_appeal"_s, canAppeal},
        {u"is_device_banned"_s, isDeviceBanned},
    };
}

BanStatus BanStatus::deviceBanned()
{
    BanStatus status;
    status.isBanned = true;
    // With this type isPermanent() and isTemporary() are both false, so remainingMs() gives
    // nothing for a device ban.
    status.banType = u"device_ban"_s;
    status.banMessage = kDeviceBanMessage;
    status.canAppeal = true;
    status.isDeviceBanned = true;
    return status;
}

std::optional<qint64> BanStatus::remainingMs(const QDateTime &now) const
{
    if (!isBanned || !isTemporary() || !banExpiresAt)
        return std::nullopt;
    const auto expires = QDateTime::fromString(*banExpiresAt, Qt::ISODateWithMs);
    if (!expires.isValid())
        return std::nullopt;
    // An expiry in the past gives 0 rather than nothing, and isBanned stays as it was;
    // remainingTimeFormatted() then says "Less than a minute".
    return std::max<qint64>(0, now.msecsTo(expires));
}

QString BanStatus::remainingTimeFormatted(const QDateTime &now) const
{
    const auto remaining = remainingMs(now);
    if (!remaining)
        return {};
    // Whole-number division rounds down to the largest unit reached: 100,000,000 ms is 1666
    // minutes, 27 hours and 1 day, shown as "1 day".
    const qint64 minutes = *remaining / 60'000;
    const qint64 hours = minutes / 60;
    const qint64 days = hours / 24;
    if (days >= 1)
        return plural(days, u"day"_s);
    if (hours >= 1)
        return plural(hours, u"hour"_s);
    if (minutes >= 1)
        return plural(minutes, u"minute"_s);
    return u"Less than a minute"_s;
}

BanStatusService::BanStatusService(AppServices &services)
    : _services(&services)
{
}

AppServices &BanStatusService::_root() const
{
    return _services ? *_services : AppServices::current();
}

QDateTime BanStatusService::_now() const
{
    return QDateTime::fromMSecsSinceEpoch(_root().clock().nowMs());
}

QCoro::Task<BanStatus> BanStatusService::checkBanStatus(bool forceRefresh)
{
    // _context is destroyed with the service, which turns this pointer null. It has to be tested
    // after every co_await before a member is used again; a coroutine that outlived its service
    // returns a default status.
    QPointer<QObject> alive(&_context);
    auto &preferences = _root().preferences();
    const auto userId = (co_await preferences.getUserId()).value_or(QString());
    if (!alive)
        co_return BanStatus{};
    const auto cached = _loadCachedStatus(userId);
    // The kept answer serves as fallback whatever its age, so a known ban still holds when a due
    // check fails.
    const auto fallback = cached.value_or(BanStatus{});
    // A fresh check time alone is not enough: without a kept answer for this user the backend is
    // asked even within the 24 hours.
    if (!forceRefresh && cached && !_shouldCheckApi()) {
        qCDebug(lcBanStatus) << "BanStatusService: Using cached status (checked within 24h)";
        co_return *cached;
    }
    try {
        const auto token = co_await _root().tokenProvider().storedToken();
        if (!alive)
            co_return BanStatus{};
        // Without a token nothing is sent and the stored check time stays as it is, so a check
        // that was due is still due at the next call.
        if (!token || token->isEmpty()) {
            qCDebug(lcBanStatus) << "BanStatusService: No auth token available";
            co_return fallback;
        }
        qCDebug(lcBanStatus) << "BanStatusService: Checking ban status (daily check)...";
        HttpHeaders headers{{u"Content-Type"_s, u"application/json"_s}, {u"Authorization"_s, u"Bearer "_s + *token}};
        const auto deviceId = co_await DeviceFingerprintService::instance().getDeviceId();
        if (!alive)
            co_return BanStatus{};
        if (deviceId && !deviceId->isEmpty())
            headers.append({u"X-Device-ID"_s, *deviceId});
        const ApiRequest request{QByteArrayLiteral("GET"), QUrl(EnvConfig::backendOrigin() + u"/safety/ban-status"_s),
                                 headers, std::nullopt};
        auto sending = RequestPipeline::send(request, RetryPolicy::single(kTimeoutMs));
        const auto response = co_await std::move(sending);
        if (!alive)
            co_return BanStatus{};

        switch (response.statusCode) {
        case 200: {
            // A malformed record throws here, before the save below, so it cannot replace the kept
            // answer.
            const auto status = BanStatus::fromJson(JsonRead::bodyObject(response.body));
            _saveCachedStatus(status, userId);
            qCDebug(lcBanStatus) << "BanStatusService: Ban status checked - isBanned:" << status.isBanned;
            co_return status;
        }
        case 403: {
            const auto body = QJsonDocument::fromJson(response.body);
            // A 403 counts as a device ban only with this error code in a JSON object. A body that
            // is not JSON parses to a null document and takes the fallback.
            if (body.isObject() && body.object().value(u"error"_s).toString() == u"device_banned"_s) {
                qCDebug(lcBanStatus) << "BanStatusService: Device is banned";
                const auto status = BanStatus::deviceBanned();
                _saveCachedStatus(status, userId);
                co_return status;
            }
            co_return fallback;
        }
        case 401:
            qCDebug(lcBanStatus) << "BanStatusService: Auth error (401)";
            co_return fallback;
        default:
            qCDebug(lcBanStatus) << "BanStatusService: Error checking ban status:" << response.statusCode;
            co_return fallback;
        }
    } catch (const std::exception &error) {
        qCDebug(lcBanStatus).noquote() << u"BanStatusService: Exception checking ban status: "_s
                                              + NetworkFailure::text(error);
    }
    co_return fallback;
}

bool BanStatusService::_shouldCheckApi() const
{
    const auto stored = _root().preferences().getString(kBanLastCheckKey);
    // A missing or unreadable time counts as "never checked", which leads to a request rather than
    // to trusting an answer of unknown age.
    if (!stored)
        return true;
    const auto lastCheck = QDateTime::fromString(*stored, Qt::ISODateWithMs);
    if (!lastCheck.isValid())
        return true;
    // The limit itself is due: after 23 h 59 min the difference is 86,340,000 ms and the kept
    // answer stands; at 86,400,000 ms a request goes out.
    return lastCheck.msecsTo(_now()) >= kCheckIntervalMs;
}

std::optional<BanStatus> BanStatusService::_loadCachedStatus(const QString &userId)
{
    auto &preferences = _root().preferences();
    // An answer fetched for another account says nothing about this one.
    if (preferences.getString(kBanUserKey).value_or(QString()) != userId) {
        // Drops just the copy in memory; the settings stay until another answer overwrites them or
        // they are removed.
        _cachedStatus.reset();
        return std::nullopt;
    }
    // Spares parsing the stored text again. The owner in the settings was compared first, so a
    // record removed there is noticed even while this copy exists.
    if (_cachedStatus && _cachedUserId == userId)
        return _cachedStatus;
    const auto stored = preferences.getString(kBanCachedKey);
    if (!stored)
        return std::nullopt;
    try {
        _cachedStatus = BanStatus::fromJson(JsonRead::bodyObject(stored->toUtf8()));
        _cachedUserId = userId;
        return _cachedStatus;
    } catch (const std::exception &error) {
        qCDebug(lcBanStatus).noquote() << u"BanStatusService: Error parsing cached status: "_s
                                              + NetworkFailure::text(error);
        // Giving nothing makes checkBanStatus() ask the backend at once, and a good answer then
        // overwrites the unreadable text.
        return std::nullopt;
    }
}

void BanStatusService::_saveCachedStatus(const BanStatus &status, const QString &userId)
{
    _cachedStatus = status;
    _cachedUserId = userId;
    auto &preferences = _root().preferences();
    preferences.setString(kBanCachedKey,
                          QString::fromUtf8(QJsonDocument(status.toJson()).toJson(QJsonDocument::Compact)));
    preferences.setString(kBanLastCheckKey, _now().toString(Qt::ISODateWithMs));
    preferences.setString(kBanUserKey, userId);
}

void BanStatusService::clearCache()
{
    _cachedStatus.reset();
    _cachedUserId.clear();
    // With the record gone, the next checkBanStatus() finds no kept answer and asks the backend,
    // forced or not.
    removeStoredStatus(_root().preferences());
}

void BanStatusService::removeStoredStatus(Preferences &preferences)
{
    // Static, so it cannot reach the copy in a live service. That copy is dropped at the next
    // load, when the missing owner key reads as empty and no longer equals a non-empty user id.
    for (const auto &key : {kBanLastCheckKey, kBanCachedKey, kBanUserKey})
        preferences.remove(key);
}

BanStatusService &BanStatusService::instance()
{
    return ServiceParts::current().get<BanStatusService>([] { return std::make_shared<BanStatusService>(); });
}

void BanStatusService::setInstance(std::shared_ptr<BanStatusService> service)
{
    ServiceParts::current().set<BanStatusService>(std::move(service));
}

} // namespace tovana
