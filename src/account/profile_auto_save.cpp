#include "profile_auto_save.h"

#include "foundation/app_services.h"
#include "foundation/preferences.h"
#include "foundation/user_api_service.h"
#include "foundation/user_service.h"
#include "platform/clock.h"
#include "platform/detach.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcProfileAutoSave, "tovana.account.profile.save")

using namespace Qt::StringLiterals;

namespace tovana {

ProfileAutoSave::ProfileAutoSave(AppServices &services)
    : _services(services)
    , _timer(services.clock().createTimer(this))
{
    connect(_timer, &ClockTimer::timeout, this, &ProfileAutoSave::_start);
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
    if (_released && !_running)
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
    _running = true;
    do {
        _again = false;
        _setStatus(SaveStatus::Saving);
        const bool sent = co_await _save(_values);
        _setStatus(sent ? SaveStatus::Saved : SaveStatus::SavedLocally);
    } while (_again);
    _running = false;
    _finishIfReleased();
}

QCoro::Task<bool> ProfileAutoSave::_save(ProfileValues values)
{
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
        const auto token = co_await preferences.getToken();
        if (!userId || !token || userId->isEmpty() || token->isEmpty() || first.isEmpty())
            co_return false;

        UserService users;
        co_await users.createUser(UserService::Context(), first, last, *token, *userId);
        // An emptied bio is sent too, so the backend forgets the old one.
        UserApiService profiles;
        QJsonObject changes;
        changes.insert(u"bio"_s, bio);
        const auto bioUpdate = co_await profiles.updateUserProfile(*token, changes, *userId);
        if (!bioUpdate.isSuccess()) {
            qCWarning(lcProfileAutoSave) << "bio update failed";
            co_return false;
        }
        co_return true;
    } catch (const std::exception &error) {
        qCWarning(lcProfileAutoSave) << "profile save failed:" << error.what();
        co_return false;
    }
}

void ProfileAutoSave::_setStatus(SaveStatus status)
{
    _status = status;
    Q_EMIT statusChanged(status);
}

} // namespace tovana
