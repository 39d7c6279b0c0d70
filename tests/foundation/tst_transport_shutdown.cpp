#include "foundation/http_transport.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>

#include <cstdio>

// The main thread's shared network manager has to be gone before the
// application object is: Qt deletes its TLS backends with the application, and
// the manager's network thread may still be opening a connection for a request
// started just before the end. What is under test is the application's own
// end, so this program has a main of its own instead of a Qt Test one.

namespace {

enum class ManagerEnd { StillThere, WhileTheAppWasWhole, AfterTheApp };
ManagerEnd transportShutdownManagerEnd = ManagerEnd::StillThere;

int transportShutdownMain(int argc, char *argv[])
{
    {
        QCoreApplication app(argc, argv);
        QObject::connect(&tovana::HttpTransport::networkManager(), &QObject::destroyed, [] {
            transportShutdownManagerEnd = QCoreApplication::instance() ? ManagerEnd::WhileTheAppWasWhole
                                                                       : ManagerEnd::AfterTheApp;
        });
    }
    switch (transportShutdownManagerEnd) {
    case ManagerEnd::WhileTheAppWasWhole:
        std::puts("PASS   : the shared network manager went while the application was whole");
        return 0;
    case ManagerEnd::AfterTheApp:
        std::puts("FAIL!  : the shared network manager went after the application object");
        return 1;
    case ManagerEnd::StillThere:
        break;
    }
    std::puts("FAIL!  : the shared network manager outlived the application");
    return 1;
}

} // namespace

[[maybe_unused]] static const bool transportShutdownRegistered = tovana::test::registerTestMain(__FILE__,
                                                                                                &transportShutdownMain);
