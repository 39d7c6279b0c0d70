/*
 * Fetches the graph in one POST and returns its triplets as they came. The user id and token come
 * from CanonicalMemoriesApi::authenticate, so a failed sign-in ends the call before a request is
 * built. Timeouts and unwanted statuses are turned into MemoriesRequestError, and the outer
 * handlers log each failure once more before passing it on.
 */
#include "memory_graph_api.h"

#include "foundation/api_config.h"
#include "foundation/canonical_memories_api.h"
#include "foundation/json_read.h"
#include "foundation/network_failure.h"
#include "foundation/request_pipeline.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcMemoryGraph, "MemoryGraphApi")

using namespace Qt::StringLiterals;

namespace tovana {

MemoryGraphApi::MemoryGraphApi(AppServices &services)
    : _services(services)
{
}

QCoro::Task<QJsonArray> MemoryGraphApi::getMemoryGraph()
{
    try {
        MemoriesAuth auth;
        try {
            auth = co_await CanonicalMemoriesApi::authenticate(_services);
        } catch (const MemoriesRequestError &e) {
            // A missing sign-in is recognised by its exact text, so this comparison must change
            // together with the message. It only adds a log line; the error goes on either way.
            if (e.message() == u"User not authenticated"_s)
                qCWarning(lcMemoryGraph) << "Failed to get ID token for memory graph";
            throw;
        }
        ApiRequest request{
            "POST",
            ApiConfig::urlFor(u"/getMemoryGraph"_s),
            {{u"Content-Type"_s, u"application/json"_s}, {u"Authorization"_s, u"Bearer "_s + auth.token}},
            QJsonDocument(QJsonObject{{u"user_id"_s, auth.userId}}).toJson(QJsonDocument::Compact)};
        HttpResponse response;
        try {
            // The limit of 30,000 ms is handed over with the policy; running past it surfaces as
            // TimeoutException, which is translated below.
            auto sending = RequestPipeline::send(std::move(request), RetryPolicy::single(kTimeoutMs));
            response = co_await std::move(sending);
        } catch (const TimeoutException &) {
            throw MemoriesRequestError(u"Request timed out"_s);
        }
        switch (response.statusCode) {
        case 200: {
            const auto triplets = JsonRead::bodyObject(response.body).value(u"triplets"_s);
            // An answer without a triplets array counts as an empty graph, not as a failure.
            co_return triplets.isArray() ? triplets.toArray() : QJsonArray();
        }
        case 401:
            throw MemoriesRequestError(u"Authentication failed"_s);
        case 503:
            throw MemoriesRequestError(u"Memory graph service unavailable"_s);
        default:
            // Any status not named above ends here, other 2xx included: 204 gives "Failed to load
            // memory graph: 204".
            throw MemoriesRequestError(u"Failed to load memory graph: %1"_s.arg(response.statusCode));
        }
    } catch (const MemoriesRequestError &e) {
        qCWarning(lcMemoryGraph).noquote() << u"Memory graph fetch failed: "_s + e.message();
        throw;
    } catch (const std::exception &e) {
        qCWarning(lcMemoryGraph).noquote() << u"Memory graph fetch failed: "_s + QString::fromUtf8(e.what());
        throw;
    }
}

} // namespace tovana
