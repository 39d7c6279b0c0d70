/*
 * Guides a username change from typing to the confirmed handle. edit() filters the text, sets a
 * status at once and, for a name worth asking about, starts a delay timer; the timeout runs
 * _checkAvailability(), whose answer becomes the next status. confirm() hands the name to
 * HandleChangeService, and the outcome ends in changed() or in a status again. Both coroutines can
 * outlive the controller, so after a wait they test a QPointer before touching members.
 */
#include "username_change_controller.h"

#include "handle_change_service.h"
#include "username_rules.h"

#include "foundation/preferences.h"
#include "foundation/user_service.h"
#include "platform/clock.h"
#include "platform/detach.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcUsernameChange, "tovana.account.username")

using namespace Qt::StringLiterals;

namespace tovana {

UsernameChangeController::UsernameChangeController(QObject *parent)
    : QObject(parent)
{
}

void UsernameChangeController::setServices(AppServices *services)
{
    if (!services || services == _services)
        return;
    _services = services;
    // The old timer came from the previous services' clock; deleting it also drops its connection,
    // so a check still waiting there does not fire.
    delete _debounceTimer;
    _debounceTimer = services->clock().createTimer(this);
    connect(_debounceTimer, &ClockTimer::timeout, this,
            [this] { detach(_checkAvailability(_text.trimmed()), lcUsernameChange()); });
    Q_EMIT servicesChanged();
}

void UsernameChangeController::setCurrentHandle(const QString &handle)
{
    if (handle == _currentHandle)
        return;
    _currentHandle = handle;
    _text = handle;
    Q_EMIT currentHandleChanged();
    Q_EMIT textChanged();
}

QString UsernameChangeController::statusText() const
{
    switch (_status) {
    case Status::Idle:
        return {};
    case Status::SameAsCurrent:
        return u"Same as current username"_s;
    case Status::TooShort:
        return u"At least 4 characters"_s;
    case Status::Checking:
        return u"Checking..."_s;
    case Status::Available:
        return u"Available"_s;
    case Status::Taken:
        return _statusMessage.isEmpty() ? u"Already taken"_s : _statusMessage;
    case Status::Error:
        return _statusMessage.isEmpty() ? u"Error checking availability"_s : _statusMessage;
    }
    return {};
}

QString UsernameChangeController::statusKind() const
{
    // Indexed by the enum's value, so the names must stand in the order of Status: a status added
    // in the middle needs its name at the same place.
    static const char *const kinds[] = {"idle", "sameAsCurrent", "tooShort", "checking", "available", "taken", "error"};
    return QString::fromLatin1(kinds[int(_status)]);
}

void UsernameChangeController::_setStatus(Status status, const QString &message)
{
    // Read on both sides of the change, so canConfirmChanged goes out only when the result flips,
    // while statusChanged goes out on each call.
    const bool could = canConfirm();
    _status = status;
    _statusMessage = message;
    Q_EMIT statusChanged();
    if (could != canConfirm())
        Q_EMIT canConfirmChanged();
}

void UsernameChangeController::_setSubmitting(bool submitting)
{
    if (submitting == _isSubmitting)
        return;
    const bool could = canConfirm();
    _isSubmitting = submitting;
    Q_EMIT isSubmittingChanged();
    if (could != canConfirm())
        Q_EMIT canConfirmChanged();
}

QString UsernameChangeController::edit(const QString &text)
{
    const auto filtered = username::filterInput(text);
    // Skips a repeat of the same text, which would restart the check. An Idle status lets it
    // through, so the handle filled in by setCurrentHandle() still gets a status.
    if (filtered == _text && _status != Status::Idle)
        return filtered;
    _text = filtered;
    Q_EMIT textChanged();
    const auto name = filtered.trimmed();
    // Tested before the length, so a current handle below the minimum reads as the same name and
    // not as too short.
    if (name == _currentHandle)
        _setStatus(Status::SameAsCurrent);
    else if (name.size() >= username::kMinLength)
        _setStatus(Status::Checking);
    else
        _setStatus(Status::TooShort);
    if (_debounceTimer) {
        // Each change restarts the delay, so quick typing asks only about the last text; a name
        // that is too short or current just cancels the waiting check.
        _debounceTimer->stop();
        if (_status == Status::Checking)
            _debounceTimer->start(kCheckDelayMs);
    }
    return filtered;
}

// The name is taken by value: the caller passes a temporary, and the coroutine still needs it
// after its wait.
QCoro::Task<> UsernameChangeController::_checkAvailability(QString name)
{
    QPointer<UsernameChangeController> self(this);
    // An answer counts only while its name is still in the field: one for "blue1" is dropped once
    // the text reads "blue12".
    const auto stillAsked = [&self, &name] { return self && self->_text.trimmed() == name; };
    try {
        std::optional<HandleAvailabilityResult> answer;
        if (_services) {
            UserService users;
            answer = co_await users.checkHandleAvailability(UserService::Context(this), name);
        }
        if (!stillAsked())
            co_return;
        if (!answer) {
            // Signed out: nothing can be checked, and an unchecked name
            // never enables the button.
            _setStatus(Status::Error, u"Could not check availability"_s);
            co_return;
        }
        if (answer->available)
            _setStatus(Status::Available);
        else
            _setStatus(Status::Taken, answer->reason.value_or(QString()));
    } catch (const std::exception &error) {
        qCDebug(lcUsernameChange) << "availability check failed:" << error.what();
        if (stillAsked())
            _setStatus(Status::Error, u"Could not check availability"_s);
    }
}

void UsernameChangeController::confirm()
{
    if (!canConfirm() || !_services)
        return;
    detach(_confirmChange(_text.trimmed()), lcUsernameChange());
}

QCoro::Task<> UsernameChangeController::_confirmChange(QString name)
{
    QPointer<UsernameChangeController> self(this);
    _setSubmitting(true);
    // The service stores a success even when this screen is gone by then.
    const auto outcome = co_await HandleChangeService::of(*_services).change(name);
    if (!self)
        co_return;
    using Kind = HandleChangeOutcome::Kind;
    switch (outcome.kind) {
    case Kind::Changed:
        // Stays submitting while the screen closes.
        Q_EMIT changed(outcome.handle);
        co_return;
    case Kind::Taken:
        // Submitting ends before the status is set, and statusText() falls back to its fixed text
        // when outcome.error is empty.
        _setSubmitting(false);
        _setStatus(Status::Taken, outcome.error);
        co_return;
    case Kind::Refused:
    case Kind::Cooldown:
    case Kind::Failed:
        _setSubmitting(false);
        _setStatus(Status::Error, outcome.error);
        co_return;
    }
}

} // namespace tovana
