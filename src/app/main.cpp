// The Tovana desktop client: brings the process up in its fixed order and
// opens the root window.
#include "app_startup.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(u"Tovana"_s);
    QGuiApplication::setApplicationName(u"Tovana"_s);

    tovana::AppStartup startup;
    QQmlApplicationEngine engine;
    startup.run(engine);
    return QGuiApplication::exec();
}
