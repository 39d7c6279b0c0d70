/*
 * Reads and saves the reply pace, a level from 0 to 3, and keeps the shown level apart from the
 * confirmed one. A choice is shown at once and then sent; the confirmed level is what the display
 * returns to if the save fails. Saves run one after another in a single loop, and choices made
 * meanwhile share one waiting slot. Loading asks the backend first and falls back to the settings.
 * Both paths send their requests through the same helper and copy accepted levels to the settings.
 */
#include "response_pace_controller.h"

#include "foundation/api_error.h"
#include "foundation/env_config.h"
#include "foundation/json_read.h"
#include "foundation/network_failure.h"
#include "foundation/preferences.h"
#include "foundation/request_pipeline.h"
#include "foundation/toast_hub.h"
#include "foundation/token_provider.h"
#include "platform/detach.h"

#include <QJsonDocument>
#include <QLoggingCategory>

#include <cmath>

Q_LOGGING_CATEGORY(lcResponsePace, "tovana.account.responsepace")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
// The same key names the value in the backend's JSON and in the local settings.
const auto kPaceKey = u"response_pace_level"_s;
// A save counts with any 2xx; a read only with 200.
constexpr StatusTable kPaceSaved = StatusTable::anySuccess();
const auto kPacePath = u"/user/preferences"_s;
const auto kPaceSaveFailed = u"Couldn't save your reply pace. Please try again."_s;

// Levels from the backend and from the settings both pass this check before they are shown or
// stored.
bool paceLevelValid(qint64 level)
{
    return level >= 0 && level <= 3;
}

// Method and body are taken by value because a coroutine can outlive its caller's temporaries. The
// services are a reference and must live until the token has been fetched.
QCoro::Task<HttpResponse> paceRequest(AppServices &services, QByteArray method, std::optional<QByteArray> body)
{
    auto stored = co_await services.tokenProvider().storedToken();
    const auto token = co_await services.tokenProvider().validToken(stored.value_or(QString()));
    HttpHeaders headers{{u"Content-Type"_s, u"application/json"_s}};
    // With no token the request still goes out, just without the Authorization header.
    if (!token.isEmpty())
        headers.append({u"Authorization"_s, u"Bearer "_s + token});
    const ApiRequest request{std::move(method), QUrl(EnvConfig::backendOrigin() + kPacePath), headers, std::move(body)};
    auto sending = RequestPipeline::send(request, RetryPolicy::single(ResponsePaceController::kRequestTimeoutMs));
    co_return co_await std::move(sending);
}
} // namespace

ResponsePaceController::ResponsePaceController(QObject *parent)
    : QObject(parent)
{
}

void ResponsePaceController::setServices(AppServices *services)
{
    if (_services == services)
        return;
    _services = services;
    Q_EMIT servicesChanged();
}

// Level 2 has no case of its own: it shares the default with values outside the range.
// levelDescription() does the same.
QString ResponsePaceController::nameOf(int level)
{
    switch (level) {
    case 0:
        return u"Very Brief"_s;
    case 1:
        return u"Brief"_s;
    case 3:
        return u"Detailed"_s;
    default:
        return u"Balanced"_s;
    }
}

QString ResponsePaceController::levelDescription() const
{
    switch (_level) {
    case 0:
        return u"1\u20132 sentences. Crisp check\u2011ins and light acknowledgments."_s;
    case 1:
        return u"~3 sentences. Concise with one idea explored."_s;
    case 3:
        return u"Up to ~8 sentences. More context and examples when helpful."_s;
    default:
        return u"4\u20136 sentences. One primary move with a short follow\u2011up."_s;
    }
}

void ResponsePaceController::_show(int level)
{
    // Without a real change there is no signal, so bindings are not evaluated again for nothing.
    if (_level == level)
        return;
    _level = level;
    Q_EMIT levelChanged();
}

void ResponsePaceController::_setSaving(bool saving)
{
    if (_isSaving == saving)
        return;
    _isSaving = saving;
    Q_EMIT isSavingChanged();
}

void ResponsePaceController::load()
{
    detach(loadLevel(), lcResponsePace());
}

QCoro::Task<std::optional<int>> ResponsePaceController::_getPreferencesFromApi()
{
    try {
        auto reading = paceRequest(*_services, QByteArrayLiteral("GET"), std::nullopt);
        const auto response = co_await std::move(reading);
        if (!kOnlyOk.accepts(response.statusCode))
            co_return std::nullopt;
        const auto preferences = JsonRead::object(JsonRead::bodyObject(response.body), u"preferences"_s);
        if (!preferences)
            co_return std::nullopt;
        const auto value = preferences->value(kPaceKey);
        // Missing, null and text values all end here and count as no answer.
        if (!value.isDouble())
            co_return std::nullopt;
        // 3.0 reads as 3; a fraction is cut toward zero.
        const auto level = JsonRead::checkedInteger<qint64>(std::trunc(value.toDouble()));
        if (!level)
            co_return std::nullopt;
        // Limits the number before narrowing it to int. A cast alone could turn 4294967298 into 2,
        // a valid level; limited first, it becomes 4. The bounds -1 and 4 lie just outside the
        // range, so the caller still rejects such values.
        co_return static_cast<int>(std::clamp<qint64>(*level, -1, 4));
    } catch (const std::exception &error) {
        qCDebug(lcResponsePace).noquote() << u"Reading the reply pace failed: "_s + NetworkFailure::text(error);
    }
    co_return std::nullopt;
}

QCoro::Task<> ResponsePaceController::loadLevel()
{
    QPointer<ResponsePaceController> self(this);
    if (!_services)
        co_return;
    // Watched separately from the controller, as either object can end while the read runs.
    QPointer<AppServices> services(_services);
    auto reading = _getPreferencesFromApi();
    const auto fetched = co_await std::move(reading);
    if (!self || !services)
        co_return;
    if (fetched && paceLevelValid(*fetched)) {
        services->preferences().setInt(kPaceKey, *fetched);
        // Updated even during a save, so that a failed save falls back to the newest known level.
        _confirmedLevel = *fetched;
    } else {
        // Without an answer the level last confirmed here is the best guess.
        const auto stored = services->preferences().getInt(kPaceKey);
        _confirmedLevel = stored && paceLevelValid(*stored) ? int(*stored) : kDefaultLevel;
    }
    // A level chosen while the read ran stays.
    if (!_isSaving)
        _show(_confirmedLevel);
}

void ResponsePaceController::choose(double value)
{
    // Rounds to the nearest level and then limits it: 1.4 gives 1, 2.5 gives 3, and 3.6 rounds to
    // 4 and is cut to 3.
    const int level = std::clamp(int(std::lround(value)), 0, 3);
    // saveLevel() shows a level before sending it, so repeated values for the same position start
    // no second save.
    if (level == _level)
        return;
    detach(saveLevel(level), lcResponsePace());
}

QCoro::Task<bool> ResponsePaceController::_put(int level)
{
    // The level sits at the top of the object sent, whereas the reply to a read holds it inside
    // "preferences".
    const auto body = QJsonDocument(QJsonObject{{kPaceKey, level}}).toJson(QJsonDocument::Compact);
    try {
        auto sending = paceRequest(*_services, QByteArrayLiteral("PUT"), body);
        const auto response = co_await std::move(sending);
        co_return kPaceSaved.accepts(response.statusCode);
    } catch (const std::exception &error) {
        qCDebug(lcResponsePace).noquote() << u"Saving the reply pace failed: "_s + NetworkFailure::text(error);
    }
    // Failures to send and refused statuses both come out as false, so the save loop has a single
    // failure case.
    co_return false;
}

QCoro::Task<> ResponsePaceController::saveLevel(int level)
{
    QPointer<ResponsePaceController> self(this);
    if (!_services)
        co_return;
    QPointer<AppServices> services(_services);
    // Shown before any answer, also when another save is running.
    _show(level);
    // Only one loop runs at a time. If 1 is being sent and 2 and then 3 are chosen, 3 replaces 2
    // in the slot; the loop sends 1, then 3, and 2 is skipped.
    if (_isSaving) {
        // The running save sends this one after it, unless a later one comes.
        _pendingLevel = level;
        co_return;
    }
    _setSaving(true);
    std::optional<int> next = level;
    while (next) {
        const int sending = *next;
        auto putting = _put(sending);
        const bool accepted = co_await std::move(putting);
        // The loop's state belongs to the controller, so nothing may be read or written after it
        // has ended.
        if (!self || !services)
            co_return;
        if (accepted) {
            _confirmedLevel = sending;
            services->preferences().setInt(kPaceKey, sending);
        }
        // Takes the waiting level and empties the slot in one step; otherwise the same level would
        // be sent again and again.
        next = std::exchange(_pendingLevel, std::nullopt);
        // A failure is reported only when no newer choice waits, since that one is tried next.
        // With 1 confirmed and a failed save of 3, the toast appears and the display goes back to
        // 1.
        if (!accepted && !next) {
            services->toastHub().showToast(kPaceSaveFailed, ToastHub::Type::Error);
            _show(_confirmedLevel);
        }
    }
    // Cleared only after the slot was found empty, so a choice made before this point is picked up
    // by the loop.
    _setSaving(false);
}

} // namespace tovana
