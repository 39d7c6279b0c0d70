#include "url_opener.h"

#include <QDesktopServices>

namespace tovana {

namespace {
std::shared_ptr<UrlOpener> &installed()
{
    static std::shared_ptr<UrlOpener> opener = std::make_shared<DesktopUrlOpener>();
    return opener;
}
} // namespace

UrlOpener &UrlOpener::instance()
{
    return *installed();
}

void UrlOpener::setInstance(std::shared_ptr<UrlOpener> opener)
{
    installed() = opener ? std::move(opener) : std::make_shared<DesktopUrlOpener>();
}

bool DesktopUrlOpener::open(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

} // namespace tovana
