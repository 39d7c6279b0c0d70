/*
 * Looks up a party by its share code with one GET and returns the parsed reply or nothing. Refused
 * statuses and standard exceptions, whether from building, sending or parsing, end in the same
 * empty result, so a caller can't tell them apart.
 */
#include "public_party_service.h"

#include "api_error.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPublicParty, "tovana.foundation.party")

using namespace Qt::StringLiterals;

namespace tovana {

QCoro::Task<std::optional<QJsonObject>> PublicPartyService::getPartyByShareCode(QString shareCode)
{
    try {
        // The code stands as one path segment, whatever it holds.
        auto request = makeGetRequest(u"/party/info/"_s + encodePathSegment(shareCode));
        const auto response = co_await std::move(request);
        if (kOnlyOk.accepts(response.statusCode))
            co_return parseJsonResponse(response.text());
        // A code that matches no party is an ordinary answer, so a NotFound refusal returns
        // nothing without a log line.
        if (!kOnlyOk.refusedAs(response.statusCode, ApiError::Kind::NotFound))
            qCDebug(lcPublicParty).noquote()
                << u"[PublicParty] getPartyByShareCode failed: "_s + QString::number(response.statusCode);
    } catch (const std::exception &error) {
        qCDebug(lcPublicParty).noquote() << u"[PublicParty] getPartyByShareCode error: "_s
                                                + QString::fromUtf8(error.what());
    }
    co_return std::nullopt;
}

} // namespace tovana
