#include "fuzz_support.h"

#include "foundation/app_services.h"

#include "platform/clock.h"

#include <QDir>
#include <QLoggingCategory>
#include <QTcpSocket>
#include <QTemporaryDir>

namespace tovana::fuzz {

namespace {
std::shared_ptr<test::ManualClock> &sharedClock()
{
    static std::shared_ptr<test::ManualClock> instance;
    return instance;
}
} // namespace

void setUp()
{
    if (QCoreApplication::instance())
        return;
    // Settings and caches go to a folder of this run only.
    static QTemporaryDir home;
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "HOME"})
        qputenv(name, home.path().toUtf8());
    qputenv("TOVANA_SECURE_STORE", "memory");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The plain event dispatcher: an input turns the event loop hundreds of
    // times, and GLib's costs several times more per turn.
    qputenv("QT_NO_GLIB", "1");
    static int argc = 1;
    static char name[] = "tovana-fuzz";
    static char *argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("tovana-fuzz"));
    QCoreApplication::setApplicationName(QStringLiteral("tovana-fuzz"));
    // Millions of inputs: a log line per input would be most of the work.
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    sharedClock() = std::make_shared<test::ManualClock>();
    AppServices::current().setClock(sharedClock());
}

test::ManualClock &clock()
{
    return *sharedClock();
}

void processEventsFor(int realMs)
{
    runUntil([] { return false; }, realMs);
}

CannedHttpServer::CannedHttpServer()
{
    _server.listen(QHostAddress::LocalHost, 0);
    connect(&_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = _server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // The request is not read: the answer does not depend on it, and
            // a client must cope with an answer that comes early.
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                socket->readAll();
                if (socket->property("answered").toBool())
                    return;
                socket->setProperty("answered", true);
                ++_served;
                socket->write(_response);
                socket->disconnectFromHost();
            });
        }
    });
}

QString CannedHttpServer::origin() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(_server.serverPort());
}

} // namespace tovana::fuzz
