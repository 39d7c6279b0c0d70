#pragma once

#include "user_model.h"

#include <QString>

#include <QCoroTask>

#include <optional>

namespace tovana {

// Reads the user record through the throwing read client.
class UserApi
{
public:
    // Raises the ApiException family. The given token is sent as the bearer
    // token, also on the one repeat after a refused token.
    QCoro::Task<UserModel> getUserData(QString userId, QString token);
    // The same read with the stored token; nothing, and nothing sent, when
    // no token is stored.
    QCoro::Task<std::optional<UserModel>> getUserData(QString userId);
};

} // namespace tovana
