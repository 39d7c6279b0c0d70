/*
 * Converts between the user-creation records and their snake_case JSON keys, writing the request
 * and reading the reply.
 */
#include "create_user_request.h"

#include "json_read.h"

using namespace Qt::StringLiterals;

namespace tovana {

QJsonObject CreateUserRequest::toJson() const
{
    return QJsonObject{{u"user_id"_s, userId}, {u"first_name"_s, firstName}, {u"last_name"_s, lastName}};
}

CreateUserModal CreateUserModal::fromJson(const QJsonObject &json)
{
    // Each key is read on its own with no fallback supplied here, unlike the memory records, which
    // fill in defaults.
    CreateUserModal m;
    m.message = JsonRead::text(json, u"message"_s);
    m.userId = JsonRead::text(json, u"user_id"_s);
    m.firstName = JsonRead::text(json, u"first_name"_s);
    m.lastName = JsonRead::text(json, u"last_name"_s);
    m.phoneNumber = JsonRead::text(json, u"phone_number"_s);
    m.joinCode = JsonRead::text(json, u"join_code"_s);
    return m;
}

} // namespace tovana
