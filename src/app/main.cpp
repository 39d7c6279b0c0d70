// The Tovana desktop client: brings the process up in its fixed order and
// opens the root window.
#include "app_startup.h"
#include "platform/link_source.h"
#include "platform/memory_release.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    tovana::limitAllocatorHeaps();
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(u"Tovana"_s);
    QGuiApplication::setApplicationName(u"Tovana"_s);

    // A link opened while the app already runs goes to that instance.
    const auto launchLink = tovana::SingleInstanceLinkSource::launchLinkFromArguments(QGuiApplication::arguments());
    if (tovana::SingleInstanceLinkSource::forwardToRunningInstance(launchLink))
        return 0;
    auto links = std::make_shared<tovana::SingleInstanceLinkSource>(QGuiApplication::arguments());
    links->listen();

    tovana::AppStartup startup;
    QQmlApplicationEngine engine;
    startup.run(engine, links);
    return QGuiApplication::exec();
}
