/*
 * Gathers the values the profile editor opens with from three sources, applied in a fixed order. A
 * kept change is sent first, then the user record is read, the settings fill what the record did
 * not give, and a change that is still waiting is laid over the result. Values taken from the
 * record are also written to the settings, so that a later load without the backend can show them.
 * Everything after the record read runs without suspending.
 */
#include "profile_loader.h"

#include "handle_change_service.h"
#include "username_rules.h"

#include "foundation/app_services.h"
#include "foundation/pending_profile_change.h"
#include "foundation/preferences.h"
#include "foundation/user_service.h"

#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcProfileLoad, "tovana.account.profile.load")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

// A function-local static is built on first use, which avoids depending on the order in which
// global objects are initialised.
const QStringList &defaultInterests()
{
    static const QStringList interests{u"Technology"_s, u"Philosophy"_s, u"Music"_s};
    return interests;
}

// Leaves the profile's names as they are when no name is stored.
void fillNamesFromStore(Preferences &preferences, LoadedProfile &profile)
{
    if (const auto split = splitStoredName(preferences.getName().value_or(QString()))) {
        profile.firstName = split->first;
        profile.lastName = split->last;
    }
}

// Absent and empty text are treated alike: the handle already in the profile stays.
void fillHandleFromStore(Preferences &preferences, LoadedProfile &profile)
{
    const auto stored = preferences.getString(QString::fromLatin1(HandleChangeService::kHandleKey));
    if (stored && !stored->isEmpty())
        profile.handle = *stored;
}

} // namespace

std::optional<SplitName> splitStoredName(const QString &name)
{
    // An empty name has no pieces worth keeping, so the caller gets nothing to overwrite its names
    // with.
    if (name.isEmpty())
        return std::nullopt;
    // "Ada Lovelace King" gives "Ada" and "Lovelace King"; "Ada" alone gives an empty last name.
    // Splitting a non-empty text yields at least one piece, so takeFirst() has something to take.
    auto pieces = name.split(u' ');
    SplitName split;
    split.first = pieces.takeFirst();
    split.last = pieces.join(u' ');
    return split;
}

QCoro::Task<LoadedProfile> loadProfile(AppServices &services)
{
    // The root can end while the backend answers (its window closed): then
    // nothing of it is read or written any more.
    const QPointer<AppServices> root(&services);
    // This reference is valid only while the root lives, hence the check of root after each wait
    // before it is used again.
    auto &preferences = services.preferences();
    LoadedProfile profile;
    try {
        // A change kept while the backend was unreachable goes first, so the
        // record read next already holds it.
        co_await PendingProfileChange::sendStored(services);
        if (!root)
            co_return profile;
        const auto userId = co_await preferences.getUserId();
        std::optional<QString> backendBio;
        std::optional<QJsonObject> read;
        // The root is tested first because the wait for the user id may have outlived it. Without
        // an id no request is made and read stays empty.
        if (root && userId && !userId->isEmpty()) {
            try {
                // A failed read is caught here, not by the outer handler, so the load goes on with
                // the settings.
                UserService users;
                read = co_await users.getUserRecord(UserService::Context(), *userId);
            } catch (const std::exception &error) {
                qCDebug(lcProfileLoad) << "user record not loaded:" << error.what();
            }
        }
        // The last wait is behind us: no co_await follows, so preferences needs no further check.
        if (!root)
            co_return profile;
        if (!read) {
            // Signed out, or the record could not be read.
            fillNamesFromStore(preferences, profile);
            fillHandleFromStore(preferences, profile);
        } else {
            try {
                const auto &record = *read;
                // If this throws, backendBio is still unset, and the handler below takes the names
                // and handle from the settings, as the later step does for the bio.
                const auto user = UserModel::fromJson(record);
                // An empty text counts as the person's bio and replaces the stored one; a missing
                // or null value leaves backendBio unset and the stored bio is used.
                if (record.value(u"bio"_s).isString())
                    backendBio = record.value(u"bio"_s).toString();
                const auto first = user.firstName.value_or(QString());
                // The first name decides for both: without it the record's last name is ignored
                // too, so names from two sources are not mixed.
                if (!first.isEmpty()) {
                    profile.firstName = first;
                    profile.lastName = user.lastName.value_or(QString());
                    // Trimming removes the blank left by an empty last name: "Ada" and "" are
                    // stored as "Ada".
                    preferences.saveName((profile.firstName + u' ' + profile.lastName).trimmed());
                } else {
                    fillNamesFromStore(preferences, profile);
                }
                const auto handle = user.handle.value_or(QString());
                if (!handle.isEmpty()) {
                    profile.handle = handle;
                    preferences.setString(QString::fromLatin1(HandleChangeService::kHandleKey), handle);
                } else {
                    fillHandleFromStore(preferences, profile);
                }
                const auto changedAt = user.handleUpdatedAt.value_or(QString());
                // Only a time that can be parsed is kept, and the text is stored as received, so
                // the fallback below can parse it the same way.
                if (const auto parsed = username::parseTime(changedAt)) {
                    profile.lastUsernameChange = parsed;
                    preferences.setString(QString::fromLatin1(HandleChangeService::kChangeDateKey), changedAt);
                }
            } catch (const std::exception &error) {
                qCDebug(lcProfileLoad) << "user record not loaded:" << error.what();
                fillNamesFromStore(preferences, profile);
                fillHandleFromStore(preferences, profile);
            }
        }
        if (!profile.lastUsernameChange) {
            profile.lastUsernameChange = username::parseTime(
                preferences.getString(QString::fromLatin1(HandleChangeService::kChangeDateKey)).value_or(QString()));
        }
        if (backendBio) {
            profile.bio = *backendBio;
            preferences.setString(u"user_bio"_s, *backendBio);
        } else {
            profile.bio = preferences.getString(u"user_bio"_s).value_or(QString());
        }
        // Has to come after the record and the settings, since it overwrites the names and bio
        // they gave. The settings are not touched here.
        if (const auto pending = PendingProfileChange::stored(services, userId.value_or(QString()))) {
            profile.firstName = pending->firstName;
            profile.lastName = pending->lastName;
            profile.bio = pending->bio;
            profile.changePending = true;
        }
        profile.email = preferences.getEmail().value_or(QString());
        const auto photo = preferences.getString(u"profile_image_url"_s);
        // Removing a photo while signed out stores an empty text under this key, which has to read
        // as no photo.
        if (photo && !photo->isEmpty())
            profile.profileImageUrl = photo;
        const auto interests = preferences.getStringList();
        profile.interests = interests && !interests->isEmpty() ? *interests : defaultInterests();
    } catch (const std::exception &error) {
        qCWarning(lcProfileLoad) << "profile load stopped:" << error.what();
    }
    // Reached with an empty list when an exception skipped the interests step above.
    if (profile.interests.isEmpty())
        profile.interests = defaultInterests();
    co_return profile;
}

} // namespace tovana
