#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

namespace tovana {

class AppServices;

// What the editor opens with. The backend wins for the names, the bio, the
// username and its change date; the settings give the rest. A change kept
// from before that still cannot be sent wins over both.
struct LoadedProfile
{
    QString firstName;
    QString lastName;
    QString handle;
    std::optional<QDateTime> lastUsernameChange;
    QString bio;
    QString email;
    std::optional<QString> profileImageUrl;
    QStringList interests;
    // The names and bio are a change the backend has not taken yet.
    bool changePending = false;
};

// The stored display name split at blanks: the first piece is the first
// name, the others joined by single blanks the last name.
struct SplitName
{
    QString first;
    QString last;
};
[[nodiscard]] std::optional<SplitName> splitStoredName(const QString &name);

// Loads the editor's values; never raises (a failing step keeps what was
// filled so far, as the settings or defaults give it).
QCoro::Task<LoadedProfile> loadProfile(AppServices &services);

} // namespace tovana
