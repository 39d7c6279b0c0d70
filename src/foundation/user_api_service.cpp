/*
 * Builds the user requests and hands them, with a parser for the answer, to the get, post and
 * patch calls of the base class. The overloads without a token fetch the stored one first and then
 * call their counterpart that takes it. Their result has two layers: an empty optional means
 * nothing was sent, while a filled one holds the response of a request, failed or not.
 */
#include "user_api_service.h"

#include "api_base_service.h"
#include "json_read.h"
#include "log_redaction.h"
#include "network_failure.h"
#include "token_provider.h"

#include <QJsonArray>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcUserApiService, "tovana.foundation.userapi")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

// A member that must be a list when present.
QJsonArray listOrEmpty(const QJsonObject &json, const QString &key)
{
    // A missing key and a JSON null both give an empty list. Another type, such as a text, throws,
    // so a wrong answer is not mistaken for one without entries.
    const auto value = json.value(key);
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isArray())
        throw FormatException(u"\"%1\" is not a list"_s.arg(key));
    return value.toArray();
}

} // namespace

QCoro::Task<ApiResponse<QJsonObject>> UserApiService::searchByHandle(QString query, QString token)
{
    // The query travels as the parameter q, and wholeObject is passed as the parser because no
    // single member is picked out here.
    return get<QJsonObject>(u"handle/search"_s, wholeObject, token, QueryParams{{u"q"_s, query}});
}

QCoro::Task<std::optional<ApiResponse<QJsonObject>>> UserApiService::searchByHandle(QString query)
{
    const auto token = co_await TokenProvider::instance().storedToken();
    // A stored but empty token is treated like none, so no request goes out with an empty bearer
    // value. The other overloads of this kind use the same test.
    if (!token || token->isEmpty())
        co_return std::nullopt;
    co_return co_await searchByHandle(query, *token);
}

QCoro::Task<std::optional<ApiResponse<QList<QJsonObject>>>> UserApiService::lookupContactsByPhone(
    QStringList phoneNumbers)
{
    const auto token = co_await TokenProvider::instance().storedToken();
    if (!token || token->isEmpty())
        co_return std::nullopt;
    co_return co_await lookupContactsByPhone(phoneNumbers, *token);
}

QCoro::Task<std::optional<ApiResponse<QSet<QString>>>> UserApiService::getBlockedUserIDs()
{
    const auto token = co_await TokenProvider::instance().storedToken();
    if (!token || token->isEmpty())
        co_return std::nullopt;
    co_return co_await getBlockedUserIDs(*token);
}

QCoro::Task<ApiResponse<QList<QJsonObject>>> UserApiService::lookupContactsByPhone(QStringList phoneNumbers,
                                                                                   QString token)
{
    qCDebug(lcUserApiService).noquote() << u"📱 UserApiService: Looking up %1 phone contacts"_s.arg(phoneNumbers.size());
    // The numbers go out as given, in their order and with duplicates. An empty list is sent as an
    // empty array.
    const QJsonObject body{{u"phone_numbers"_s, QJsonArray::fromStringList(phoneNumbers)}};
    return post<QList<QJsonObject>>(
        u"contacts/lookup"_s, body,
        [](const QJsonObject &json) {
            QList<QJsonObject> matches;
            // One entry of the wrong type fails the whole answer; it is not skipped, so the caller
            // does not get a shortened list that looks complete.
            for (const auto &item : listOrEmpty(json, u"matches"_s)) {
                if (!item.isObject())
                    throw FormatException(u"a match is not an object"_s);
                matches.append(item.toObject());
            }
            return matches;
        },
        token);
}

// The three arguments are plain texts in the order target, token, own id, so the compiler does not
// notice a swap. The overload with two arguments leaves out the middle one.
QCoro::Task<ApiResponse<QJsonObject>> UserApiService::blockUser(QString targetUserId, QString token, QString ownUserId)
{
    qCDebug(lcUserApiService).noquote() << u"🚫 UserApiService: Blocking user "_s + targetUserId;
    // The block flag is fixed to true, so this call cannot lift a block.
    const QJsonObject body{{u"user_id"_s, ownUserId}, {u"target_user_id"_s, targetUserId}, {u"block"_s, true}};
    return post<QJsonObject>(u"blockUser"_s, body, wholeObject, token);
}

QCoro::Task<ApiResponse<QSet<QString>>> UserApiService::getBlockedUserIDs(QString token)
{
    qCDebug(lcUserApiService).noquote() << u"🚫 UserApiService: Getting blocked user IDs for filtering"_s;
    return get<QSet<QString>>(
        u"getBlockedUserIDs"_s,
        [](const QJsonObject &json) {
            QSet<QString> ids;
            // The set drops repeated ids, so a list with the same id twice gives one entry. Going
            // through the text form keeps an id comparable with the text ids used elsewhere in
            // this class.
            for (const auto &id : listOrEmpty(json, u"blocked_user_ids"_s))
                ids.insert(JsonRead::textForm(id));
            return ids;
        },
        token);
}

QCoro::Task<ApiResponse<QJsonObject>> UserApiService::getUserProfile(QString token, QString userId)
{
    qCDebug(lcUserApiService).noquote()
        << u"👤 UserApiService: Getting profile for user %1 (using getUserInfo endpoint)"_s.arg(userId);
    // The token comes first in this signature and the user id second, the reverse of
    // UserApi::getUserData. Both are texts, so a mix-up still compiles.
    return get<QJsonObject>(u"getUserInfo"_s, wholeObject, token, QueryParams{{u"user_id"_s, userId}});
}

QCoro::Task<ApiResponse<QJsonObject>> UserApiService::updateUserProfile(QString token, QJsonObject changes,
                                                                        QString userId)
{
    qCDebug(lcUserApiService).noquote() << u"👤 UserApiService: Updating profile for user "_s + userId;
    // The changes hold personal data, so they are logged only when body logging is on, and then
    // through the redaction.
    if (LogRedaction::bodiesLogged())
        qCDebug(lcUserApiService).noquote() << u"📝 UserApiService: Updates: "_s + LogRedaction::json(changes);
    return patch<QJsonObject>(u"updateUserInfo"_s, ApiBaseService::withUserId(changes, userId), wholeObject, token);
}

QCoro::Task<std::optional<ApiResponse<QJsonObject>>> UserApiService::getUserProfile(QString userId)
{
    const auto token = co_await TokenProvider::instance().storedToken();
    if (!token || token->isEmpty())
        co_return std::nullopt;
    co_return co_await getUserProfile(*token, userId);
}

QCoro::Task<std::optional<ApiResponse<QJsonObject>>> UserApiService::updateUserProfile(QJsonObject changes,
                                                                                       QString userId)
{
    const auto token = co_await TokenProvider::instance().storedToken();
    if (!token || token->isEmpty())
        co_return std::nullopt;
    // The token moves to the front here, unlike in the block call, where it goes between the two
    // ids.
    co_return co_await updateUserProfile(*token, changes, userId);
}

QCoro::Task<std::optional<ApiResponse<QJsonObject>>> UserApiService::blockUser(QString targetUserId, QString ownUserId)
{
    const auto token = co_await TokenProvider::instance().storedToken();
    if (!token || token->isEmpty())
        co_return std::nullopt;
    co_return co_await blockUser(targetUserId, *token, ownUserId);
}

} // namespace tovana
