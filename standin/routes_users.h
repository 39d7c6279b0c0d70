#pragma once

#include "standin_backend.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tovana::standin {

// The people the backend knows: account records, handles, generated bios,
// contact lookup by phone number and blocking.
class UsersArea : public RouteArea
{
public:
    struct Person
    {
        QString userId;
        QString firstName;
        QString lastName;
        QString email;
        QString phoneNumber;
        QString handle;
        QString handleUpdatedAt; // ISO-8601, empty until the first change
        QString avatarUrl;
        QString timezone;
        QString joinCode;
        bool onboardingCompleted = false;
        QString onboardingCompletedAt;
        QHash<QString, QString> summary; // gender, ethnicity, ...
        int sessionsCompleted = 0;
    };

    // Sessions a person needs before the backend writes a bio.
    static constexpr int kSessionsForBio = 3;
    // Days between two handle changes.
    static constexpr int kHandleCooldownDays = 14;

    explicit UsersArea(StandinBackend &backend);

    // Where the seeded people's pictures are served; their addresses gain
    // the stand-in's origin once it listens.
    static constexpr auto kSeededAvatarPath = "/media/avatars/";
    static QString seededAvatar(const QString &name);
    void serveSeededAvatarsFrom(const QString &origin);

    QHash<QString, Person> people;
    QHash<QString, QSet<QString>> blocked; // user id -> ids they blocked
    // Last whole body each update route received (tests read what arrived).
    QJsonObject lastUpdateBody;

    [[nodiscard]] Person *find(const QString &userId);
    // A picture address a person may put on their record: empty, or one of
    // this service's own (http or https, its host, no credentials).
    [[nodiscard]] bool isOwnPicture(const QString &address) const;
    // Whether either of the two blocked the other: nothing passes between them.
    [[nodiscard]] bool blockedBetween(const QString &a, const QString &b) const
    {
        return blocked.value(a).contains(b) || blocked.value(b).contains(a);
    }
    [[nodiscard]] const Person *findByHandle(const QString &handle) const;
    [[nodiscard]] static QJsonObject toJson(const Person &person);

private:
    void registerRoutes();
    std::optional<StandinBackend::Caller> caller(const Request &request, Response *rejection) const;

    StandinBackend &_backend;
};

} // namespace tovana::standin
