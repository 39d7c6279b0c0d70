#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace tovana {

class AppServices;

// How a username change ended.
struct HandleChangeOutcome
{
    enum class Kind {
        Changed,  // stored on the backend and in the settings
        Taken,    // 409
        Refused,  // 400, or 429 without a cooldown end
        Cooldown, // 429 with the end of the cooldown
        Failed,   // anything else (network, another status, no token)
    };
    Kind kind = Kind::Failed;
    QString handle; // Changed: the handle as the backend keeps it
    QString error;  // the text for the person (refusals and failures)
};

// Changes the person's username and keeps the outcome: on success the new
// handle and the time of the change go into the settings at once, also when
// the screen that asked has closed meanwhile, and handleChanged tells any
// editor that is open. One per composition root (a child of it).
class HandleChangeService : public QObject
{
    Q_OBJECT
public:
    static constexpr auto kHandleKey = "user_handle";
    static constexpr auto kChangeDateKey = "last_username_change_date";

    // The root's service, made on first use.
    static HandleChangeService &of(AppServices &services);

    QCoro::Task<HandleChangeOutcome> change(QString handle);

Q_SIGNALS:
    void handleChanged(const QString &handle, const QDateTime &changedAt);

private:
    explicit HandleChangeService(AppServices &services);

    AppServices &_services;
};

} // namespace tovana
