/*
 * Maps the user record between JSON and UserModel. The two key lists are written out separately,
 * so a new field must be added to both or it is lost in one direction.
 */
#include "user_model.h"

#include "json_read.h"

using namespace Qt::StringLiterals;

namespace tovana {

UserModel UserModel::fromJson(const QJsonObject &json)
{
    UserModel m;
    // A throw from one of these reads ends the whole call, so no partly filled record is returned.
    m.userId = JsonRead::text(json, u"user_id"_s);
    m.firstName = JsonRead::text(json, u"first_name"_s);
    m.lastName = JsonRead::text(json, u"last_name"_s);
    m.email = JsonRead::text(json, u"email"_s);
    m.phoneNumber = JsonRead::text(json, u"phone_number"_s);
    m.handle = JsonRead::text(json, u"handle"_s);
    m.handleUpdatedAt = JsonRead::text(json, u"handle_updated_at"_s);
    m.avatarUrl = JsonRead::text(json, u"avatar_url"_s);
    return m;
}

QJsonObject UserModel::toJson() const
{
    // A record with only userId set gives that text under user_id and null under the other seven
    // keys.
    return QJsonObject{
        {u"user_id"_s, JsonRead::orNull(userId)},
        {u"first_name"_s, JsonRead::orNull(firstName)},
        {u"last_name"_s, JsonRead::orNull(lastName)},
        {u"email"_s, JsonRead::orNull(email)},
        {u"phone_number"_s, JsonRead::orNull(phoneNumber)},
        {u"handle"_s, JsonRead::orNull(handle)},
        {u"handle_updated_at"_s, JsonRead::orNull(handleUpdatedAt)},
        {u"avatar_url"_s, JsonRead::orNull(avatarUrl)},
    };
}

} // namespace tovana
