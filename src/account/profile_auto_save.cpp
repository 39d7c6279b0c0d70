#include "profile_auto_save.h"

#include "foundation/app_services.h"
#include "foundation/pending_profile_change.h"
#include "foundation/preferences.h"
#include "platform/clock.h"
#include "platform/detach.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcProfileAutoSave, "tovana.account.profile.save")

using namespace Qt::StringLiterals;

namespace tovana {

ProfileAutoSave::ProfileAutoSave(AppServices &services)
    : _services(services)
    , _timer(services.clock().createTimer(this))
    , _retryTimer(services.clock().createTimer(this))
{
    // A save can outlive the editor and its root: once the root ends, an
    // answer still on its way touches none of its services.
    connect(&services, &AppServices::ending, this, [this] {
        _servicesGone = true;
        _timer->stop();
        _retryTimer->stop();
    });
    connect(_timer, &ClockTimer::timeout, this, &ProfileAutoSave::_start);
    connect(_retryTimer, &ClockTimer::timeout, this, [this] {
        if (_running)
            return;
        detach(_retry(), lcProfileAutoSave());
    });
}

void ProfileAutoSave::resumePending()
{
    _setStatus(SaveStatus::Pending);
    _retryTimer->start(kRetryMs);
}

void ProfileAutoSave::schedule()
{
    _timer->stop();
    _timer->start(kDelayMs);
}

bool ProfileAutoSave::isPending() const
{
    return _timer->isActive();
}

void ProfileAutoSave::release()
{
    _released = true;
    if (_timer->isActive()) {
        _timer->stop();
        _start();
        return;
    }
    _finishIfReleased();
}

void ProfileAutoSave::_finishIfReleased()
{
    if (_released && !_running && !_retryTimer->isActive())
        deleteLater();
}

void ProfileAutoSave::_start()
{
    if (_running) {
        // The save in flight is followed by one with the values as they are then.
        _again = true;
        return;
    }
    detach(_run(), lcProfileAutoSave());
}

QCoro::Task<> ProfileAutoSave::_run()
{
    QPointer<ProfileAutoSave> self(this);
    _running = true;
    do {
        _again = false;
        _setStatus(SaveStatus::Saving);
        const auto outcome = co_await _save(_values);
        if (!self)
            co_return;
        if (_servicesGone)
            break;
        if (outcome == SaveStatus::Pending)
            _retryTimer->start(kRetryMs);
        else
            _retryTimer->stop();
        _setStatus(outcome);
    } while (_again);
    _running = false;
    _finishIfReleased();
}

QCoro::Task<> ProfileAutoSave::_retry()
{
    QPointer<ProfileAutoSave> self(this);
    _running = true;
    const bool waiting = co_await PendingProfileChange::sendStored(_services);
    if (!self || _servicesGone)
        co_return;
    _running = false;
    if (_again) {
        // A newer change waited for this send; it supersedes the kept one.
        _start();
        co_return;
    }
    if (waiting) {
        _retryTimer->start(kRetryMs);
    } else {
        // Sent, or dropped by a sign-out: either way nothing is left to send.
        _setStatus(SaveStatus::Saved);
    }
    _finishIfReleased();
}

QCoro::Task<SaveStatus> ProfileAutoSave::_save(ProfileValues values)
{
    QPointer<ProfileAutoSave> self(this);
    auto &preferences = _services.preferences();
    const auto first = values.firstName.trimmed();
    const auto last = values.lastName.trimmed();
    const auto bio = values.bio.trimmed();
    try {
        preferences.saveName((first + u' ' + last).trimmed());
        preferences.setString(u"user_bio"_s, bio);
        preferences.setStringList(values.interests);
        if (values.profileImageUrl)
            preferences.setString(u"profile_image_url"_s, *values.profileImageUrl);

        const auto userId = co_await preferences.getUserId();
        if (!self || _servicesGone)
            co_return SaveStatus::SavedLocally;
        if (!userId || userId->isEmpty() || first.isEmpty())
            co_return SaveStatus::SavedLocally;

        const PendingProfileChange change{*userId, first, last, bio};
        const auto answer = co_await PendingProfileChange::send(change);
        // Signed out (no stored token): nothing was sent.
        if (!self || _servicesGone || !answer)
            co_return SaveStatus::SavedLocally;
        const bool sent = *answer;
        if (sent) {
            // What was kept from before is older than what just arrived.
            PendingProfileChange::clear(_services);
            co_return SaveStatus::Saved;
        }
        change.store(_services);
        co_return SaveStatus::Pending;
    } catch (const std::exception &error) {
        qCWarning(lcProfileAutoSave) << "profile save failed:" << error.what();
        co_return SaveStatus::SavedLocally;
    }
}

void ProfileAutoSave::_setStatus(SaveStatus status)
{
    _status = status;
    Q_EMIT statusChanged(status);
}

} // namespace tovana
