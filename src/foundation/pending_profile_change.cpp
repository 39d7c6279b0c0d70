/*
 * Keeps one unsent profile change as JSON in the preferences and sends it once a token is at hand.
 * Storing overwrites the single slot, and reading answers only the person whose id is in it.
 * Sending the stored change suspends several times, so afterwards the code checks that the
 * services still exist and that the slot still holds what was sent before clearing it.
 */
#include "pending_profile_change.h"

#include "app_services.h"
#include "preferences.h"
#include "token_provider.h"
#include "user_api_service.h"
#include "user_service.h"

#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcPendingProfile, "tovana.foundation.profile.pending")

using namespace Qt::StringLiterals;

namespace tovana {

QJsonObject PendingProfileChange::toJson() const
{
    QJsonObject json;
    json.insert(u"user_id"_s, userId);
    json.insert(u"first_name"_s, firstName);
    json.insert(u"last_name"_s, lastName);
    json.insert(u"bio"_s, bio);
    return json;
}

std::optional<PendingProfileChange> PendingProfileChange::fromJson(const QJsonObject &json)
{
    // The bio has to be present as text but may be empty, since an empty one is a real change.
    // Missing names read as empty.
    const auto id = json.value(u"user_id"_s).toString();
    if (id.isEmpty() || !json.value(u"bio"_s).isString())
        return std::nullopt;
    return PendingProfileChange{id, json.value(u"first_name"_s).toString(), json.value(u"last_name"_s).toString(),
                                json.value(u"bio"_s).toString()};
}

std::optional<PendingProfileChange> PendingProfileChange::stored(AppServices &services, const QString &userId)
{
    const auto text = services.preferences().getString(QString::fromLatin1(kKey));
    if (!text || text->isEmpty() || userId.isEmpty())
        return std::nullopt;
    // Broken JSON parses to a null document and then an empty object, which fromJson refuses for
    // its missing user id.
    const auto change = fromJson(QJsonDocument::fromJson(text->toUtf8()).object());
    // Another person's change is never sent with this person's token.
    if (!change || change->userId != userId)
        return std::nullopt;
    return change;
}

void PendingProfileChange::store(AppServices &services) const
{
    services.preferences().setString(QString::fromLatin1(kKey),
                                     QString::fromUtf8(QJsonDocument(toJson()).toJson(QJsonDocument::Compact)));
}

void PendingProfileChange::clear(AppServices &services)
{
    services.preferences().remove(QString::fromLatin1(kKey));
}

QCoro::Task<bool> PendingProfileChange::send(PendingProfileChange change, QString token)
{
    try {
        // Names go first, and a throw there skips the bio. When only the bio fails, the result is
        // still false, and a later attempt sends the names again.
        if (!change.firstName.isEmpty()) {
            UserService users;
            co_await users.createUser(UserService::Context(), change.firstName, change.lastName, token, change.userId);
        }
        // An emptied bio is sent too, so the backend forgets the old one.
        UserApiService profiles;
        QJsonObject changes;
        changes.insert(u"bio"_s, change.bio);
        const auto bioUpdate = co_await profiles.updateUserProfile(token, changes, change.userId);
        if (!bioUpdate.isSuccess()) {
            qCWarning(lcPendingProfile) << "bio update failed";
            co_return false;
        }
        co_return true;
    } catch (const std::exception &error) {
        qCWarning(lcPendingProfile) << "profile change not sent:" << error.what();
        co_return false;
    }
}

QCoro::Task<std::optional<bool>> PendingProfileChange::send(PendingProfileChange change)
{
    const auto token = co_await TokenProvider::instance().storedToken();
    if (!token || token->isEmpty())
        co_return std::nullopt;
    co_return co_await send(std::move(change), *token);
}

QCoro::Task<bool> PendingProfileChange::sendStored(AppServices &services)
{
    QPointer<AppServices> alive(&services);
    auto &preferences = services.preferences();
    const auto userId = co_await preferences.getUserId();
    const auto token = co_await services.tokenProvider().storedToken();
    if (!alive || !userId || !token || token->isEmpty())
        co_return false;
    const auto change = stored(services, *userId);
    if (!change)
        co_return false;
    const bool sent = co_await send(*change, *token);
    // Without the services the slot cannot be read, so the answer rests on the sending alone: sent
    // means nothing is waiting.
    if (!alive)
        co_return !sent;
    // A newer change may have been kept while this one was on its way.
    if (sent && stored(services, *userId).value_or(PendingProfileChange{}).toJson() == change->toJson())
        clear(services);
    if (sent)
        qCInfo(lcPendingProfile) << "a profile change kept while offline reached the backend";
    // Read again instead of derived from sent, because a newer change stored during the request is
    // still waiting even after a success.
    co_return stored(services, *userId).has_value();
}

} // namespace tovana
