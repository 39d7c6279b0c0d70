/*
 * Reads past sessions, the streak and the intake record by handing ApiClient a path, a bearer
 * header, a parser and the user id as "user_id". The methods are not coroutines themselves: each
 * returns the client's task, and the parser passed along decides the result type.
 */
#include "chat_api.h"

#include "api_client.h"

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
// The token is placed after "Bearer " unchecked, so an empty one still produces a header.
ApiClient::Headers bearerHeaders(const QString &token)
{
    return {{u"Authorization"_s, u"Bearer "_s + token}};
}
} // namespace

QCoro::Task<SessionsResponse> ChatApi::getSessionList(QString userId, QString token)
{
    return ApiClient::instance().get<SessionsResponse>(u"/getPastSessions"_s, bearerHeaders(token),
                                                       &SessionsResponse::fromJson, {{u"user_id"_s, userId}});
}

QCoro::Task<StreakResponse> ChatApi::getStreak(QString userId, QString token)
{
    return ApiClient::instance().get<StreakResponse>(u"/getCurrentStreak"_s, bearerHeaders(token),
                                                     &StreakResponse::fromJson, {{u"user_id"_s, userId}});
}

QCoro::Task<IntakeResponseDataModel> ChatApi::getInTake(QString userId, QString token)
{
    return ApiClient::instance().get<IntakeResponseDataModel>(
        u"/getIntake"_s, bearerHeaders(token), &IntakeResponseDataModel::fromJson, {{u"user_id"_s, userId}});
}

} // namespace tovana
