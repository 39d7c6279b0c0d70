#pragma once

#include "user_model.h"

#include <QString>

#include <QCoroTask>

namespace tovana {

// Reads the user record through the throwing read client.
class UserApi
{
public:
    // Raises the ApiException family. The given token is sent as the bearer
    // token, also on the one repeat after a refused token.
    QCoro::Task<UserModel> getUserData(QString userId, QString token);
};

} // namespace tovana
