#pragma once

#include <QUrl>

#include <memory>

namespace tovana {

// Opens an address outside the app: the system browser for the hosted
// sign-in page. Tests install their own to follow the page themselves.
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;

    // False when nothing could take the address.
    virtual bool open(const QUrl &url) = 0;

    static UrlOpener &instance();
    // Installs an opener for the whole process (tests); nullptr restores the desktop one.
    static void setInstance(std::shared_ptr<UrlOpener> opener);
};

// The desktop's default browser.
class DesktopUrlOpener final : public UrlOpener
{
public:
    bool open(const QUrl &url) override;
};

} // namespace tovana
