/*
 * Maps a route name to a page request, or to nothing when no page matches. "/chat" must match
 * exactly, while join names are parsed as URLs and their share code is checked before it becomes
 * an argument.
 */
#include "app_routes.h"

#include "shell/deep_link_service.h"

#include <QLoggingCategory>
#include <QUrl>

Q_LOGGING_CATEGORY(lcRoutes, "tovana.app.routes")

using namespace Qt::StringLiterals;

namespace tovana {

std::optional<RouteRequest> generateRoute(const QString &name)
{
    if (name == u"/chat"_s)
        return RouteRequest{u"ChatScreen"_s, {}};
    const QUrl uri(name);
    // Skipping empty parts ignores leading and doubled slashes. A query is not in the path, and
    // segments after the code are ignored.
    auto segments = uri.path(QUrl::FullyDecoded).split(u'/', Qt::SkipEmptyParts);
    if (segments.size() >= 2 && segments.at(0) == u"join"_s) {
        const auto shareCode = segments.at(1);
        // The same rule as incoming links: a code outside the pattern opens nothing.
        if (!DeepLinkService::isValidShareCode(shareCode)) {
            qCDebug(lcRoutes).noquote() << u"[Routes] Ignored join route with an invalid share code"_s;
            return std::nullopt;
        }
        QVariantMap arguments;
        arguments.insert(u"shareCode"_s, shareCode);
        return RouteRequest{u"PartyJoinByCodeScreen"_s, arguments};
    }
    return std::nullopt;
}

} // namespace tovana
