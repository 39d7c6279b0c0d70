/*
 * Talks to the memory endpoints and turns their JSON into records. The three request methods share
 * one path: authenticate() supplies the token and user id, memoriesPost() builds the request, and
 * RequestPipeline sends it under a single-try policy with that call's own timeout. Reading and
 * feedback then check the status and parse the body, and they log and rethrow whatever fails.
 * Extraction reads nothing from the reply and ends its failures in the log. The parsers fill
 * defaults for missing keys, so a sparse reply still gives usable records.
 */
#include "canonical_memories_api.h"

#include "foundation/api_config.h"
#include "foundation/api_error.h"
#include "foundation/app_services.h"
#include "foundation/json_read.h"
#include "foundation/preferences.h"
#include "foundation/request_pipeline.h"
#include "foundation/token_provider.h"
#include "platform/identity_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCanonicalMemories, "CanonicalMemoriesApi")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

constexpr auto kMemoryWording = JsonRead::Wording::Record;

// Missing and null both give an empty list, so a reply may leave the key out. One item that is not
// an object rejects the whole list instead of being skipped; key serves only to name the culprit
// in the error text.
QList<MemoryItem> memoryList(const QJsonValue &value, const QString &key)
{
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isArray())
        throw RecordTypeError(u"\"%1\" is not a list"_s.arg(key));
    QList<MemoryItem> items;
    for (const auto &item : value.toArray()) {
        if (!item.isObject())
            throw RecordTypeError(u"\"%1\" holds an item that is not an object"_s.arg(key));
        items.append(MemoryItem::fromJson(item.toObject()));
    }
    return items;
}

// Picks the log text for a caught failure. The cast finds this API's own error and takes its
// QString as it was given; other exceptions offer only what(), which is read as UTF-8.
QString failureOf(const std::exception &error)
{
    if (const auto *own = dynamic_cast<const MemoriesRequestError *>(&error))
        return own->message();
    return QString::fromUtf8(error.what());
}

} // namespace

// Each key has a fallback, so an empty object still gives a valid item: section "about_you",
// status "active", version 1. These match the member initialisers in the struct, and the two sets
// should change together. localFeedback is not read from the reply and stays unset.
MemoryItem MemoryItem::fromJson(const QJsonObject &json)
{
    MemoryItem item;
    item.canonicalKey = JsonRead::text(json, u"canonical_key"_s, kMemoryWording).value_or(QString());
    item.summaryText = JsonRead::text(json, u"summary_text"_s, kMemoryWording).value_or(QString());
    item.section = JsonRead::text(json, u"section"_s, kMemoryWording).value_or(u"about_you"_s);
    item.confidence = JsonRead::number(json, u"confidence"_s, kMemoryWording).value_or(0.0);
    item.evidenceCount = JsonRead::integer(json, u"evidence_count"_s).value_or(0);
    item.status = JsonRead::text(json, u"status"_s, kMemoryWording).value_or(u"active"_s);
    item.entityLabel = JsonRead::text(json, u"entity_label"_s, kMemoryWording).value_or(QString());
    item.lastSeenAt = JsonRead::text(json, u"last_seen_at"_s, kMemoryWording).value_or(QString());
    item.firstSeenAt = JsonRead::text(json, u"first_seen_at"_s, kMemoryWording).value_or(QString());
    item.canonicalVersion = JsonRead::integer(json, u"canonical_version"_s).value_or(1);
    return item;
}

QString MemoryItem::relativeTime(const QDateTime &now) const
{
    return relativeTime(lastSeenAt, now);
}

// Static so that an age can be worked out from a bare timestamp, without a MemoryItem; the member
// overload forwards here. The caller passes now, which keeps the result independent of the system
// clock.
QString MemoryItem::relativeTime(const QString &lastSeenAt, const QDateTime &now)
{
    if (lastSeenAt.isEmpty())
        return {};
    const QDateTime seen = JsonRead::isoDateTime(lastSeenAt);
    if (!seen.isValid())
        return {};
    // Whole days, truncated toward zero: 47 hours count as 1. A time later than now gives zero or
    // a negative number and so reads "today".
    const qint64 days = seen.msecsTo(now) / (24LL * 3600 * 1000);
    if (days < 1)
        return u"today"_s;
    // The limits are tested in rising order, so each branch can rely on the ones before it.
    // Division drops the remainder: 17 days give 17 / 7 = 2, "2w ago"; 29 days are still "4w ago";
    // 400 days give "1y ago".
    if (days < 7)
        return u"%1d ago"_s.arg(days);
    if (days < 30)
        return u"%1w ago"_s.arg(days / 7);
    if (days < 365)
        return u"%1mo ago"_s.arg(days / 30);
    return u"%1y ago"_s.arg(days / 365);
}

CanonicalMemoriesResponse CanonicalMemoriesResponse::fromJson(const QJsonObject &json)
{
    CanonicalMemoriesResponse page;
    page.memories = memoryList(json.value(u"memories"_s), u"memories"_s);
    // Each key under "sections" becomes a map entry as it stands, so section names unknown to this
    // code are kept. The items are parsed separately from "memories", and the two are not checked
    // against each other.
    if (const auto sections = JsonRead::object(json, u"sections"_s)) {
        for (auto it = sections->begin(); it != sections->end(); ++it)
            page.sections.insert(it.key(), memoryList(it.value(), it.key()));
    }
    const auto counts = JsonRead::object(json, u"counts"_s).value_or(QJsonObject());
    // Needs page.memories filled first, because its size is the fallback. With 12 memories and no
    // "total", the total is 12, while active and possible fall back to 0.
    page.counts.total = JsonRead::integer(counts, u"total"_s).value_or(page.memories.size());
    page.counts.active = JsonRead::integer(counts, u"active"_s).value_or(0);
    page.counts.possible = JsonRead::integer(counts, u"possible"_s).value_or(0);
    page.hasMore = JsonRead::flag(json, u"has_more"_s, kMemoryWording).value_or(false);
    return page;
}

FeedbackResult FeedbackResult::fromJson(const QJsonObject &json, const QString &sentVerdict)
{
    FeedbackResult result;
    result.success = JsonRead::flag(json, u"success"_s, kMemoryWording).value_or(false);
    result.feedback = JsonRead::text(json, u"feedback"_s, kMemoryWording).value_or(sentVerdict);
    result.updateCount = JsonRead::integer(json, u"update_count"_s).value_or(0);
    result.flapping = JsonRead::flag(json, u"flapping"_s, kMemoryWording).value_or(false);
    return result;
}

CanonicalMemoriesApi::CanonicalMemoriesApi(AppServices &services)
    : _services(services)
{
}

// Finds the credentials in two steps, token first, then user id, so a person lacking both sees
// "User not authenticated". It runs anew for each request and keeps nothing between calls.
QCoro::Task<MemoriesAuth> CanonicalMemoriesApi::authenticate(AppServices &services)
{
    QString token;
    const auto stored = co_await services.tokenProvider().storedToken();
    // A stored mock token is used directly and the identity client is not asked; another stored
    // token is ignored in favour of the session's ID token.
    if (stored && TokenProvider::isMockToken(*stored)) {
        token = *stored;
    } else {
        const auto session = co_await services.identityClient().fetchAuthSession(false);
        // A token error is reported with its own text only while signed in. A signed-out session
        // falls through with an empty token and meets the general check below.
        if (session.isSignedIn && session.hasTokenError())
            throw MemoriesRequestError(session.tokensError.isEmpty() ? u"The session has no tokens"_s
                                                                     : session.tokensError);
        if (session.tokens)
            token = session.tokens->idToken;
    }
    if (token.isEmpty())
        throw MemoriesRequestError(u"User not authenticated"_s);
    const auto userId = co_await services.preferences().getUserId();
    if (userId.value_or(QString()).isEmpty())
        throw MemoriesRequestError(u"User ID not found"_s);
    co_return MemoriesAuth{token, *userId};
}

namespace {
// The bearer header comes from auth, but the user id does not enter the body by itself: each
// caller has to put "user_id" there.
ApiRequest memoriesPost(const QString &path, const MemoriesAuth &auth, const QJsonObject &body)
{
    return ApiRequest{"POST",
                      ApiConfig::urlFor(path),
                      {{u"Content-Type"_s, u"application/json"_s}, {u"Authorization"_s, u"Bearer "_s + auth.token}},
                      QJsonDocument(body).toJson(QJsonDocument::Compact)};
}
} // namespace

// Asks for the first 50 memories from offset 0, possible ones included. There is no paging
// argument, so hasMore can tell the caller that more exist but not fetch them.
QCoro::Task<CanonicalMemoriesResponse> CanonicalMemoriesApi::getMemories()
{
    try {
        const auto auth = co_await authenticate(_services);
        // The keys in the order the backend documents them.
        QJsonObject body{
            {u"user_id"_s, auth.userId}, {u"include_possible"_s, true}, {u"limit"_s, 50}, {u"offset"_s, 0}};
        auto sending = RequestPipeline::send(memoriesPost(u"/getCanonicalMemories"_s, auth, body),
                                             RetryPolicy::single(kReadTimeoutMs));
        const auto response = co_await std::move(sending);
        // The status is checked before the body is parsed, so an error reply is reported by its
        // code and not as a malformed record.
        if (!kOnlyOk.accepts(response.statusCode))
            throw MemoriesRequestError(u"Failed to get memories: %1"_s.arg(response.statusCode));
        co_return CanonicalMemoriesResponse::fromJson(JsonRead::bodyObject(response.body));
    } catch (const std::exception &e) {
        qCWarning(lcCanonicalMemories).noquote() << u"Canonical memories fetch failed: "_s + failureOf(e);
        // Rethrows the same exception object, so the caller can still tell a MemoriesRequestError
        // from a transport failure.
        throw;
    }
}

// Both strings are taken by value so that the coroutine owns them across its suspensions; verdict
// is needed again after the reply, as the fallback for "feedback".
QCoro::Task<FeedbackResult> CanonicalMemoriesApi::sendFeedback(QString canonicalKey, QString verdict)
{
    try {
        const auto auth = co_await authenticate(_services);
        QJsonObject body{{u"user_id"_s, auth.userId}, {u"canonical_key"_s, canonicalKey}, {u"feedback"_s, verdict}};
        auto sending = RequestPipeline::send(memoriesPost(u"/memoryFeedback"_s, auth, body),
                                             RetryPolicy::single(kFeedbackTimeoutMs));
        const auto response = co_await std::move(sending);
        if (!kOnlyOk.accepts(response.statusCode))
            throw MemoriesRequestError(u"Failed to send feedback: %1"_s.arg(response.statusCode));
        co_return FeedbackResult::fromJson(JsonRead::bodyObject(response.body), verdict);
    } catch (const std::exception &e) {
        qCWarning(lcCanonicalMemories).noquote() << u"Memory feedback failed: "_s + failureOf(e);
        throw;
    }
}

// Authentication lies inside the try as well, so a signed-out person causes a log line here and no
// exception.
QCoro::Task<> CanonicalMemoriesApi::triggerExtraction()
{
    try {
        const auto auth = co_await authenticate(_services);
        auto sending = RequestPipeline::send(memoriesPost(u"/extractMemories"_s, auth, {{u"user_id"_s, auth.userId}}),
                                             RetryPolicy::single(kExtractionTimeoutMs));
        co_await std::move(sending);
    } catch (const std::exception &e) {
        qCWarning(lcCanonicalMemories).noquote() << u"Memory extraction trigger failed: "_s + failureOf(e);
    }
}

} // namespace tovana
