#pragma once

#include <QJsonObject>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace tovana {

class AppServices;

// A profile change the backend has not taken yet (it was unreachable or
// refused it). It is kept in the settings under the person's id until it is
// sent: on the next save, when the editor opens, when the app starts again;
// signing out drops it with the person's other keys.
struct PendingProfileChange
{
    QString userId;
    QString firstName;
    QString lastName;
    QString bio;

    static constexpr auto kKey = "pending_profile_change";

    [[nodiscard]] QJsonObject toJson() const;
    [[nodiscard]] static std::optional<PendingProfileChange> fromJson(const QJsonObject &json);

    // The change kept for this person, if any.
    [[nodiscard]] static std::optional<PendingProfileChange> stored(AppServices &services, const QString &userId);
    void store(AppServices &services) const;
    static void clear(AppServices &services);

    // Sends the names (when there is a first name) and the bio; answers
    // whether the backend took both. Never raises.
    static QCoro::Task<bool> send(PendingProfileChange change, QString token);
    // send() with the stored token; nothing, and nothing sent, when no token
    // is stored.
    static QCoro::Task<std::optional<bool>> send(PendingProfileChange change);

    // Sends the change kept for the signed-in person, if any, and forgets it
    // once the backend took it. Answers whether a change is still waiting.
    static QCoro::Task<bool> sendStored(AppServices &services);
};

} // namespace tovana
