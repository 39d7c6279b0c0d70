/*
 * Looks up the opener through ServiceParts, handing it a factory for the desktop one.
 */
#include "url_opener.h"

#include "service_parts.h"

#include <QDesktopServices>

namespace tovana {

UrlOpener &UrlOpener::instance()
{
    return ServiceParts::current().get<UrlOpener>([] { return std::make_shared<DesktopUrlOpener>(); });
}

void UrlOpener::setInstance(std::shared_ptr<UrlOpener> opener)
{
    ServiceParts::current().set<UrlOpener>(std::move(opener));
}

bool DesktopUrlOpener::open(const QUrl &url)
{
    // True means the desktop accepted the request, not that a page loaded.
    return QDesktopServices::openUrl(url);
}

} // namespace tovana
