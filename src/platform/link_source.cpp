#include "link_source.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QUrl>

#include <stdexcept>

Q_LOGGING_CATEGORY(lcLinkSource, "tovana.platform.links")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
std::shared_ptr<LinkSource> &installed()
{
    static std::shared_ptr<LinkSource> source;
    return source;
}
} // namespace

LinkSource &LinkSource::instance()
{
    auto &s = installed();
    if (!s)
        s = std::make_shared<SingleInstanceLinkSource>(QCoreApplication::arguments());
    return *s;
}

void LinkSource::setInstance(std::shared_ptr<LinkSource> source)
{
    installed() = std::move(source);
}

SingleInstanceLinkSource::SingleInstanceLinkSource(QStringList arguments, QObject *parent)
    : _arguments(std::move(arguments))
{
    setParent(parent);
}

SingleInstanceLinkSource::~SingleInstanceLinkSource() = default;

QCoro::Task<QString> SingleInstanceLinkSource::initialLink()
{
    co_return launchLinkFromArguments(_arguments);
}

QString SingleInstanceLinkSource::launchLinkFromArguments(const QStringList &arguments)
{
    // The program name comes first; options never carry a scheme.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const auto &argument = arguments.at(i);
        if (argument.startsWith(u'-'))
            continue;
        const QUrl url(argument, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty() && argument.contains(u"://"_s))
            return argument;
    }
    return {};
}

QString SingleInstanceLinkSource::defaultServerName()
{
    auto user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("USERNAME");
    return u"tovana-links-"_s + user;
}

bool SingleInstanceLinkSource::listen(const QString &serverName)
{
    if (_server)
        return true;
    _server = new QLocalServer(this);
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!_server->listen(serverName)) {
        // A socket left behind by a crashed instance blocks the name.
        QLocalServer::removeServer(serverName);
        if (!_server->listen(serverName)) {
            qCWarning(lcLinkSource).noquote() << u"[LinkSource] Cannot listen for links: "_s + _server->errorString();
            delete _server;
            _server = nullptr;
            return false;
        }
    }
    connect(_server, &QLocalServer::newConnection, this, &SingleInstanceLinkSource::_onNewConnection);
    return true;
}

void SingleInstanceLinkSource::_onNewConnection()
{
    while (auto *socket = _server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() > kMaxLinkBytes + 1) {
                socket->abort();
                return;
            }
            while (socket->canReadLine()) {
                const auto link = QString::fromUtf8(socket->readLine()).trimmed();
                if (!link.isEmpty())
                    Q_EMIT linkReceived(link);
            }
        });
    }
}

bool SingleInstanceLinkSource::forwardToRunningInstance(const QString &link, const QString &serverName)
{
    if (link.isEmpty() || link.toUtf8().size() > kMaxLinkBytes)
        return false;
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(500))
        return false;
    socket.write(link.toUtf8() + '\n');
    const bool written = socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
    return written;
}

QCoro::Task<QString> FakeLinkSource::initialLink()
{
    ++initialLinkQueries;
    if (failInitialLink)
        throw std::runtime_error("launch link unavailable");
    co_return launchLink;
}

} // namespace tovana
