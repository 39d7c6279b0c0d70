/*
 * Passes app events to the platform's sink, which is fetched on first use and then held.
 * Activation and tracking consent are awaited and their exceptions logged, while the funnel events
 * are handed over without waiting. Only initialize keeps state, and no other method depends on it.
 */
#include "meta_sdk_service.h"

#include "platform/service_parts.h"

#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcMetaSdk, "tovana.foundation.appevents")

using namespace Qt::StringLiterals;

namespace tovana {

MetaSdkService &MetaSdkService::instance()
{
    return ServiceParts::current().get<MetaSdkService>([] { return std::make_unique<MetaSdkService>(); });
}

void MetaSdkService::resetForTesting()
{
    ServiceParts::current().set<MetaSdkService>(nullptr);
}

AppEventsSink &MetaSdkService::handle()
{
    // Fetched late, so building the service does not touch the platform; the shared pointer then
    // keeps the same sink for later calls.
    if (!_handle)
        _handle = AppEventsSink::instance();
    return *_handle;
}

QCoro::Task<> MetaSdkService::initialize()
{
    if (_initialized)
        co_return;
    // The service is a part of its root, which may go while the app activates.
    QPointer<QObject> alive(&_context);
    try {
        co_await handle().activateApp();
        // Without this check, the next line would write to a destroyed object if the service went
        // during the wait.
        if (!alive)
            co_return;
        // Set only after activation succeeded, so a failed attempt leaves it false and a later
        // call tries again.
        _initialized = true;
        qCDebug(lcMetaSdk) << "[MetaSDK] Initialized";
    } catch (const std::exception &e) {
        qCWarning(lcMetaSdk).noquote() << u"[MetaSDK] Init error: %1"_s.arg(QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> MetaSdkService::setAdvertiserTracking()
{
    try {
        // No member is touched after this wait, so no check that the service still exists is
        // needed.
        co_await handle().setAdvertiserTracking(true, true);
        qCDebug(lcMetaSdk) << "[MetaSDK] Advertiser tracking: true";
    } catch (const std::exception &e) {
        qCWarning(lcMetaSdk).noquote() << u"[MetaSDK] setAdvertiserTracking error: %1"_s.arg(
            QString::fromUtf8(e.what()));
    }
}

void MetaSdkService::trackStartMatch(const QString &category)
{
    handle().logEvent(u"StartMatch"_s, QVariantMap{{u"category"_s, category}});
}

void MetaSdkService::trackMatchConnected()
{
    handle().logEvent(u"MatchConnected"_s, std::nullopt);
}

void MetaSdkService::trackProfilePhotoUploaded()
{
    handle().logEvent(u"ProfilePhotoUploaded"_s, std::nullopt);
}

} // namespace tovana
