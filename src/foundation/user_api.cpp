#include "user_api.h"

#include "api_client.h"

using namespace Qt::StringLiterals;

namespace tovana {

QCoro::Task<UserModel> UserApi::getUserData(QString userId, QString token)
{
    return ApiClient::instance().get<UserModel>(u"/getUserInfo"_s, {{u"Authorization"_s, u"Bearer "_s + token}},
                                                &UserModel::fromJson, {{u"user_id"_s, userId}});
}

} // namespace tovana
