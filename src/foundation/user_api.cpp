/*
 * Fetches one user record through the shared read client and has UserModel parse the answer. The
 * overload without a token takes the stored one and then goes through the overload that sends it.
 */
#include "user_api.h"

#include "api_client.h"
#include "token_provider.h"

using namespace Qt::StringLiterals;

namespace tovana {

QCoro::Task<UserModel> UserApi::getUserData(QString userId, QString token)
{
    return ApiClient::instance().get<UserModel>(u"/getUserInfo"_s, {{u"Authorization"_s, u"Bearer "_s + token}},
                                                &UserModel::fromJson, {{u"user_id"_s, userId}});
}

QCoro::Task<std::optional<UserModel>> UserApi::getUserData(QString userId)
{
    const auto token = co_await TokenProvider::instance().storedToken();
    if (!token || token->isEmpty())
        co_return std::nullopt;
    co_return co_await getUserData(userId, *token);
}

} // namespace tovana
