#include "url_opener.h"

#include "installed_instance.h"

#include <QDesktopServices>

namespace tovana {

UrlOpener &UrlOpener::instance()
{
    return *installedInstance<UrlOpener>([] { return std::make_shared<DesktopUrlOpener>(); });
}

void UrlOpener::setInstance(std::shared_ptr<UrlOpener> opener)
{
    installInstance(std::move(opener));
}

bool DesktopUrlOpener::open(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

} // namespace tovana
