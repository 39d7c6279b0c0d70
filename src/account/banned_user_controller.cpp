/*
 * Turns one ban record into the texts and switches of a suspended-account screen. A record comes
 * in as JSON or as a BanStatus; both routes end in setBanStatus, which keeps the raw map, parses
 * it and calls _refresh. _refresh also runs when the services change, because the time left needs
 * their clock, so record and services may arrive in either order.
 */
#include "banned_user_controller.h"

#include "account_settings.h"
#include "platform/clock.h"

#include <QJsonObject>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcBannedUser, "tovana.account.banned")

using namespace Qt::StringLiterals;

namespace tovana {

BannedUserController::BannedUserController(QObject *parent)
    : QObject(parent)
{
}

void BannedUserController::setServices(AppServices *services)
{
    if (_services == services)
        return;
    _services = services;
    Q_EMIT servicesChanged();
    _refresh();
}

void BannedUserController::setBanStatus(const QVariantMap &json)
{
    _json = json;
    // A map that cannot be parsed leaves a default BanStatus, so nothing of the previous record
    // stays on screen; _json still returns the map as given.
    try {
        _status = BanStatus::fromJson(QJsonObject::fromVariantMap(json));
    } catch (const std::exception &error) {
        qCWarning(lcBannedUser) << "Unreadable ban record:" << error.what();
        _status = BanStatus{};
    }
    _refresh();
}

void BannedUserController::setStatus(const BanStatus &status)
{
    setBanStatus(status.toJson().toVariantMap());
}

void BannedUserController::_refresh()
{
    // Cleared first: without services, or for a ban that is not temporary, the text stays empty.
    _timeRemainingText.clear();
    // Worked out once per record: the screen is rebuilt after a new check.
    if (_services && _status.isTemporary()) {
        const auto now = QDateTime::fromMSecsSinceEpoch(_services->clock().nowMs());
        if (_status.remainingMs(now))
            _timeRemainingText = u"Time remaining: "_s + _status.remainingTimeFormatted(now);
    }
    Q_EMIT banStatusChanged();
}

QString BannedUserController::title() const
{
    return _status.isPermanent() ? u"Account Permanently Suspended"_s : u"Account Suspended"_s;
}

QString BannedUserController::message() const
{
    if (!_status.isBanned)
        return {};
    return _status.banMessage.value_or(u"Your account has been suspended."_s);
}

QString BannedUserController::supportEmail()
{
    return account::supportEmail();
}

} // namespace tovana
