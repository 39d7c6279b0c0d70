/*
 * Carries app links into the process on the desktop, either from its own command line or from a
 * second process over a local socket. forwardToRunningInstance writes one link as a UTF-8 line;
 * the listening side splits what it reads into lines and emits linkReceived for each one that is
 * not blank. Both ends take their default name from defaultServerName, where an empty name means
 * no private place was found, and listen and forwardToRunningInstance then return false. Each end
 * compares the peer's user with its own before a link is written or read.
 */
#include "link_source.h"

#include "service_parts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QUrl>

#include <stdexcept>

#if defined(Q_OS_WIN)
#include <qt_windows.h>
#include <sddl.h>
#elif defined(Q_OS_UNIX)
#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

Q_LOGGING_CATEGORY(lcLinkSource, "tovana.platform.links")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
// Links carry sign-in codes, so the socket that takes them must be reachable
// by this user only, and each end checks that the other runs as this user
// too: a name another account could bind first would receive them.
#if defined(Q_OS_WIN)

// The TOKEN_USER of a token, in a buffer of the size Windows asks for.
QByteArray tokenUser(HANDLE token)
{
    DWORD size = 0;
    // The first call passes no buffer and only leaves the needed byte count in size; the second
    // call fills a buffer of that length.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    if (size == 0)
        return {};
    QByteArray buffer(qsizetype(size), '\0');
    if (!GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
        return {};
    return buffer;
}

QByteArray processUser(HANDLE process)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token))
        return {};
    auto user = tokenUser(token);
    CloseHandle(token);
    return user;
}

// The result points into the bytes of user, so it is valid only while that array lives unchanged.
// The array must not be empty; callers test that first.
PSID sidOf(QByteArray &user)
{
    return reinterpret_cast<TOKEN_USER *>(user.data())->User.Sid;
}

QString currentUserSid()
{
    auto user = processUser(GetCurrentProcess());
    LPWSTR text = nullptr;
    if (user.isEmpty() || !ConvertSidToStringSidW(sidOf(user), &text))
        return {};
    // The text is copied into the QString before LocalFree releases the buffer that Windows
    // allocated.
    const auto sid = QString::fromWCharArray(text);
    LocalFree(text);
    return sid;
}

bool peerIsThisUser(const QLocalSocket &socket, bool peerIsServer)
{
    const auto pipe = reinterpret_cast<HANDLE>(socket.socketDescriptor());
    ULONG pid = 0;
    // The forwarding process asks who serves the pipe, the listening process asks who connected to
    // it.
    const bool known = peerIsServer ? GetNamedPipeServerProcessId(pipe, &pid) : GetNamedPipeClientProcessId(pipe, &pid);
    if (!known)
        return false;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process)
        return false;
    auto peer = processUser(process);
    CloseHandle(process);
    auto mine = processUser(GetCurrentProcess());
    // A token that could not be read leaves an empty array and counts as another user. The
    // emptiness tests must stay ahead of sidOf, which dereferences the data.
    return !peer.isEmpty() && !mine.isEmpty() && EqualSid(sidOf(peer), sidOf(mine));
}

#elif defined(Q_OS_UNIX)

// Ours and closed to everyone else; a link (symbolic) is not followed.
bool isPrivateFolder(const QString &path)
{
    struct stat info
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    // The mask 077 covers the group and other bits: mode 0700 passes, while 0750 leaves 050 and is
    // refused.
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

// The session's runtime folder when it is private, otherwise a per-user
// folder of our own in the temporary folder. Nothing when neither is
// private: another account made ours first, or loosened it.
QString privateRuntimeFolder()
{
    const auto runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && isPrivateFolder(runtime))
        return runtime;
    const auto own = QDir::tempPath() + u"/tovana-"_s + QString::number(::geteuid());
    // An existing folder is the normal case after an earlier run, so EEXIST is no failure here;
    // isPrivateFolder below decides whether that folder can be used.
    if (::mkdir(QFile::encodeName(own).constData(), 0700) != 0 && errno != EEXIST)
        return {};
    if (isPrivateFolder(own))
        return own;
    qCWarning(lcLinkSource).noquote() << u"[LinkSource] %1 is not private to this user; links are not shared"_s.arg(
        own);
    return {};
}

bool peerIsThisUser(const QLocalSocket &socket, bool /*peerIsServer*/)
{
    const int descriptor = int(socket.socketDescriptor());
#if defined(SO_PEERCRED)
    struct ucred peer
    {
    };
    socklen_t size = sizeof peer;
    // The user id comes from the kernel's record of the connection, not from anything the peer
    // sends.
    if (::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return false;
    return peer.uid == ::geteuid();
#else
    uid_t uid = 0;
    gid_t gid = 0;
    if (::getpeereid(descriptor, &uid, &gid) != 0)
        return false;
    return uid == ::geteuid();
#endif
}

#else

bool peerIsThisUser(const QLocalSocket &, bool)
{
    return true; // no way to ask on this platform; the name is per-user
}

#endif

} // namespace

LinkSource &LinkSource::instance()
{
    return ServiceParts::current().get<LinkSource>(
        [] { return std::make_shared<SingleInstanceLinkSource>(QCoreApplication::arguments()); });
}

void LinkSource::setInstance(std::shared_ptr<LinkSource> source)
{
    ServiceParts::current().set<LinkSource>(std::move(source));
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
        // A scheme alone is not enough: "C:/x" parses with the scheme "c", and the test for "://"
        // keeps such a path from being taken as a link.
        if (url.isValid() && !url.scheme().isEmpty() && argument.contains(u"://"_s))
            return argument;
    }
    return {};
}

QString SingleInstanceLinkSource::defaultServerName()
{
#if defined(Q_OS_WIN)
    // A pipe name holds the account's SID, which no other account shares.
    const auto sid = currentUserSid();
    return sid.isEmpty() ? QString() : u"tovana-links-"_s + sid;
#elif defined(Q_OS_UNIX)
    const auto folder = privateRuntimeFolder();
    return folder.isEmpty() ? QString() : folder + u"/tovana-links"_s;
#else
    return u"tovana-links"_s;
#endif
}

bool SingleInstanceLinkSource::listen(const QString &serverName)
{
    // A second call keeps the first server and ignores the new name.
    if (_server)
        return true;
    if (serverName.isEmpty())
        return false;
    _server = new QLocalServer(this);
    // The option shapes the access rights of the socket as it is created, so it has to be set
    // before listen.
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!_server->listen(serverName)) {
        // A socket left behind by a crashed instance blocks the name.
        QLocalServer::removeServer(serverName);
        if (!_server->listen(serverName)) {
            qCWarning(lcLinkSource).noquote() << u"[LinkSource] Cannot listen for links: "_s + _server->errorString();
            delete _server;
            // Back to null, so that a later call tries again instead of returning true at the top.
            _server = nullptr;
            return false;
        }
    }
    connect(_server, &QLocalServer::newConnection, this, &SingleInstanceLinkSource::_onNewConnection);
    return true;
}

void SingleInstanceLinkSource::_onNewConnection()
{
    // One signal may stand for several waiting connections, so the queue is emptied until it
    // returns null.
    while (auto *socket = _server->nextPendingConnection()) {
        if (!peerIsThisUser(*socket, false)) {
            qCWarning(lcLinkSource).noquote() << u"[LinkSource] Refused a link from another user"_s;
            socket->abort();
            // The disconnected handler that deletes a socket is connected only further down, so a
            // refused socket is scheduled for deletion here.
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // The extra byte is the closing newline: a link of 4096 bytes arrives as 4097 and
            // passes. The count covers everything waiting, so an endless line without a newline is
            // cut off too.
            if (socket->bytesAvailable() > kMaxLinkBytes + 1) {
                socket->abort();
                return;
            }
            // An incomplete line stays in the socket's buffer until a later readyRead brings the
            // rest.
            while (socket->canReadLine()) {
                const auto link = QString::fromUtf8(socket->readLine()).trimmed();
                if (!link.isEmpty())
                    Q_EMIT linkReceived(link);
            }
        });
    }
}

// Blocks the calling thread, up to 500 ms for the connection and up to 1000 ms for the write. True
// means the bytes were written; the receiving end sends no answer.
bool SingleInstanceLinkSource::forwardToRunningInstance(const QString &link, const QString &serverName)
{
    // The limit counts UTF-8 bytes, not characters: 3000 letters "é" make 6000 bytes and are
    // refused.
    if (link.isEmpty() || link.toUtf8().size() > kMaxLinkBytes || serverName.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(500))
        return false;
    if (!peerIsThisUser(socket, true)) {
        qCWarning(lcLinkSource).noquote() << u"[LinkSource] The link socket belongs to another user; link kept"_s;
        socket.abort();
        return false;
    }
    // The receiver waits for a whole line, so without the newline the link would never be emitted.
    socket.write(link.toUtf8() + '\n');
    const bool written = socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
    return written;
}

QCoro::Task<QString> FakeLinkSource::initialLink()
{
    // Counted before the failure, so failed queries are included. The co_return below makes this a
    // coroutine, so the exception is kept in the task and raised where it is awaited.
    ++initialLinkQueries;
    if (failInitialLink)
        throw std::runtime_error("launch link unavailable");
    co_return launchLink;
}

} // namespace tovana
