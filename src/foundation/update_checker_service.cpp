/*
 * Posts the installed version to the backend and compares the answer with it to tell whether an
 * update exists. initialize must run first: it reads the package information that _check needs,
 * then starts the repeating timer and the first check by age. Timer, start and forced checks meet
 * in checkForUpdates, which lets one through at a time and turns failures into a result without an
 * update. The fields behind the getters change only after an answer has been read completely.
 */
#include "update_checker_service.h"

#include "api_error.h"
#include "env_config.h"
#include "json_read.h"
#include "network_failure.h"
#include "ordered_json.h"
#include "platform/clock.h"
#include "platform/detach.h"
#include "platform/service_parts.h"
#include "preferences.h"
#include "request_pipeline.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <memory>

Q_LOGGING_CATEGORY(lcUpdateChecker, "tovana.foundation.update")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

// One try: the next check comes with the next start or the next day.
const RetryPolicy kUpdateCheckPolicy = RetryPolicy::single(UpdateCheckerService::kResponseLimitMs);

} // namespace

UpdateCheckerService &UpdateCheckerService::instance()
{
    // The constructor is private, which std::make_unique cannot reach, so the factory uses new
    // inside this member function.
    return ServiceParts::current().get<UpdateCheckerService>(
        [] { return std::unique_ptr<UpdateCheckerService>(new UpdateCheckerService()); });
}

void UpdateCheckerService::resetInstance()
{
    // Destroying the instance may leave a suspended check behind; the QPointer guards in
    // checkForUpdates and _check are there for that case.
    ServiceParts::current().set<UpdateCheckerService>(nullptr);
}

void UpdateCheckerService::setPackageInfoReader(std::function<PackageInfo()> reader)
{
    // The reader is called only by initialize, so setting it later changes nothing until
    // initialize runs again.
    _packageReader = std::move(reader);
}

QCoro::Task<> UpdateCheckerService::initialize()
{
    qCDebug(lcUpdateChecker).noquote() << u"🔄 Initializing UpdateCheckerService"_s;
    try {
        // The package must be set before the checks start, because _check throws without it. When
        // the reader throws, the timer is not started either.
        _package = _packageReader();
        qCDebug(lcUpdateChecker).noquote()
            << u"📱 Current app version: %1 (%2)"_s.arg(_package->version, _package->buildNumber);
        _startPeriodicChecks();
        qCDebug(lcUpdateChecker).noquote() << u"✅ UpdateCheckerService initialized"_s;
    } catch (const std::exception &error) {
        qCDebug(lcUpdateChecker).noquote()
            << u"❌ Error initializing UpdateCheckerService: "_s + NetworkFailure::text(error);
    }
    co_return;
}

void UpdateCheckerService::_startPeriodicChecks()
{
    // A second initialize replaces the timer; without stopping the old one, two timers would
    // trigger checks side by side.
    if (_periodicTimer) {
        _periodicTimer->stop();
        _periodicTimer->deleteLater();
    }
    _periodicTimer = Clock::instance().createTimer(this);
    _periodicTimer->setSingleShot(false);
    connect(_periodicTimer, &ClockTimer::timeout, this, [this] {
        qCDebug(lcUpdateChecker).noquote() << u"⏰ Periodic update check triggered"_s;
        // A timer slot cannot wait for a coroutine, so the task is detached and its result
        // dropped.
        detach(checkForUpdates(true), lcUpdateChecker());
    });
    _periodicTimer->start(kCheckIntervalMs);
    // The timer first fires after a full interval of 86,400,000 ms, which is 24 hours, so the
    // start needs this check of its own.
    detach(_checkIfNeeded(), lcUpdateChecker());
}

QCoro::Task<> UpdateCheckerService::_checkIfNeeded()
{
    const auto last = Preferences::instance().getLastUpdateCheckTime();
    if (!last) {
        co_await checkForUpdates(true);
        co_return;
    }
    // Whole hours, rounded down: 86,399,999 ms gives 23 and is skipped, 86,400,000 ms gives 24 and
    // leads to a check.
    const qint64 hours = (Clock::instance().nowMs() - *last) / 3'600'000;
    if (hours < 24) {
        qCDebug(lcUpdateChecker).noquote() << u"📅 Last check was %1 hours ago, skipping"_s.arg(hours);
        co_return;
    }
    qCDebug(lcUpdateChecker).noquote() << u"📅 Last check was %1 hours ago, checking now"_s.arg(hours);
    co_await checkForUpdates(true);
}

QCoro::Task<UpdateCheckResult> UpdateCheckerService::forceCheckForUpdates()
{
    qCDebug(lcUpdateChecker).noquote() << u"🔄 Forcing immediate update check"_s;
    // Passing false means a dismissed version is still respected here; forcing skips the age test,
    // not the dismissal.
    co_return co_await checkForUpdates(false);
}

QCoro::Task<UpdateCheckResult> UpdateCheckerService::checkForUpdates(bool silent)
{
    // A caller that comes during a running check does not wait for it and gets no update reported,
    // whatever the running check finds later.
    if (_checking) {
        qCDebug(lcUpdateChecker).noquote() << u"⚠️ Update check already in progress"_s;
        co_return UpdateCheckResult{false};
    }
    // Set before the first suspension, so a second call made while the request is out sees it.
    _checking = true;
    // The service may be reset while a request is out (tests, shutdown); the
    // guard keeps the finished request from touching a dead instance.
    QPointer<UpdateCheckerService> self(this);
    qCDebug(lcUpdateChecker).noquote() << u"🔍 Checking for app updates..."_s;
    UpdateCheckResult result;
    try {
        // The failure is caught here so that the lines below still run; otherwise _checking would
        // stay true and block later checks.
        result = co_await _check(silent);
    } catch (const std::exception &error) {
        qCDebug(lcUpdateChecker).noquote() << u"❌ Error checking for updates: "_s + NetworkFailure::text(error);
        result = UpdateCheckResult{false};
    }
    if (self)
        _checking = false;
    co_return result;
}

QCoro::Task<UpdateCheckResult> UpdateCheckerService::_check(bool silent)
{
    if (!_package)
        throw std::runtime_error("package information is not available");
    // A local copy, because package is used again after the wait, when initialize may have
    // replaced the member.
    const auto package = *_package;
    QPointer<UpdateCheckerService> self(this);

    const auto body = orderedJsonObject({
        {u"platform"_s, u"android"_s},
        {u"current_version"_s, package.version},
        {u"build_number"_s, package.buildNumber},
        {u"package_name"_s, package.packageName},
    });
    const QUrl url(EnvConfig::backendOrigin() + u"/checkAppVersion"_s);
    const HttpHeaders headers{{u"Content-Type"_s, u"application/json"_s}};
    const ApiRequest request{QByteArrayLiteral("POST"), url, headers, body};
    auto sending = RequestPipeline::send(request, kUpdateCheckPolicy);
    const auto response = co_await std::move(sending);
    if (!self)
        co_return UpdateCheckResult{false};

    // Only a 200 answer carries the versions; any other status is a failed check.
    if (!kOnlyOk.accepts(response.statusCode)) {
        qCDebug(lcUpdateChecker).noquote() << u"⚠️ Update check failed with status: %1"_s.arg(response.statusCode);
        co_return UpdateCheckResult{false};
    }

    QJsonParseError parseError;
    const auto doc = QJsonDocument::fromJson(response.body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw FormatException(parseError.errorString());
    if (!doc.isObject())
        throw FormatException(u"the answer is not a JSON object"_s);
    // The answer is read into locals first and stored only when the last member has passed, so a
    // malformed answer leaves the earlier values and the check time untouched.
    const auto answer = doc.object();
    const auto latest = JsonRead::text(answer, u"latest_version"_s);
    const auto minimum = JsonRead::text(answer, u"minimum_version"_s);
    const auto message = JsonRead::text(answer, u"update_message"_s);
    const auto notes = JsonRead::text(answer, u"release_notes"_s);
    const auto forceValue = answer.value(u"force_update"_s);
    if (!forceValue.isUndefined() && !forceValue.isNull() && !forceValue.isBool())
        throw FormatException(u"\"force_update\" is not a boolean"_s);
    _latestVersion = latest;
    _minimumVersion = minimum;
    _updateMessage = message;
    _releaseNotes = notes;
    _forceUpdate = forceValue.toBool(false);

    // Saved only after a good answer. A failed check keeps the old time, so _checkIfNeeded tries
    // again at the next start.
    Preferences::instance().saveLastUpdateCheckTime(Clock::instance().nowMs());

    const auto current = parseVersion(package.version);
    // Without a latest version the installed one stands in, so both sides are equal and no update
    // is reported. With 1.4.0 installed and 1.10.0 as latest, 4 is less than 10 and the result is
    // an update.
    const auto newest = parseVersion(latest.value_or(package.version));
    bool hasUpdate = compareVersions(current, newest) == -1;
    const bool forced = _forceUpdate;
    // Only an optional update in a check that is not silent can be held back by a dismissal, and
    // only when the dismissed text equals the latest version exactly.
    if (hasUpdate && !forced && !silent) {
        const auto dismissed = Preferences::instance().getDismissedUpdateVersion();
        if (dismissed && latest && *dismissed == *latest) {
            qCDebug(lcUpdateChecker).noquote() << u"ℹ️ User has dismissed version "_s + *dismissed;
            hasUpdate = false;
        }
    }
    qCDebug(lcUpdateChecker).noquote() << u"📊 Update check result: hasUpdate=%1, isForced=%2, latest=%3"_s.arg(
        hasUpdate ? u"true"_s : u"false"_s, forced ? u"true"_s : u"false"_s, latest.value_or(u"null"_s));
    co_return UpdateCheckResult{hasUpdate};
}

QList<qint64> UpdateCheckerService::parseVersion(const QString &version)
{
    // At most 18 digits, since any such number fits a qint64; a longer part counts as 0 instead of
    // overflowing.
    static const QRegularExpression digits(u"^[0-9]{1,18}$"_s);
    QList<qint64> parts;
    // For example, V1.12.3-beta becomes 1, 12, 3, and 2.x becomes 2, 0.
    const auto cleaned = version.toLower().remove(u'v');
    for (const auto &part : cleaned.split(u'.')) {
        const auto number = part.section(u'-', 0, 0);
        parts.append(digits.match(number).hasMatch() ? number.toLongLong() : 0);
    }
    return parts;
}

int UpdateCheckerService::compareVersions(const QList<qint64> &a, const QList<qint64> &b)
{
    // Running to the longer length makes 1.2 equal to 1.2.0, while 1.2 is lower than 1.2.1. The
    // first differing position decides.
    const auto length = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < length; ++i) {
        const auto left = a.value(i, 0);
        const auto right = b.value(i, 0);
        if (left != right)
            return left < right ? -1 : 1;
    }
    return 0;
}

} // namespace tovana
