// The single-instance link socket: where it lives, and that a link never
// goes to a socket another account holds.
#include "platform/link_source.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace tovana;

namespace {

// Runs the test with XDG_RUNTIME_DIR as given (unset when null) and puts it
// back afterwards.
class RuntimeDirGuard
{
public:
    // The old value is saved in the initialiser list, before the body changes the variable. A null
    // string unsets it, while an empty but non-null one sets it to empty.
    explicit RuntimeDirGuard(const QString &value)
        : _had(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"))
        , _old(qgetenv("XDG_RUNTIME_DIR"))
    {
        if (value.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(value));
    }
    ~RuntimeDirGuard()
    {
        if (_had)
            qputenv("XDG_RUNTIME_DIR", _old);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }

private:
    // Kept apart from the value because qgetenv alone does not tell a variable set to nothing from
    // one that was unset.
    bool _had;
    QByteArray _old;
};

// Uses lstat, so a symbolic link is not followed to its target. Only the nine permission bits are
// returned: a 01777 folder reads as 0777. A missing path gives 0.
mode_t modeOf(const QString &path)
{
    struct stat info
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 0777;
}

// Must match the folder the link source falls back to, since the tests compare paths with it. For
// user 1000 and a temporary path of /tmp it is /tmp/tovana-1000.
QString ownFallbackFolder()
{
    return QDir::tempPath() + u"/tovana-"_s + QString::number(::geteuid());
}

} // namespace

class TestLinkSource : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before every test and data row, so a folder left with loosened permissions by one
    // cannot affect the next.
    void init() { QDir(ownFallbackFolder()).removeRecursively(); }
    void cleanup() { QDir(ownFallbackFolder()).removeRecursively(); }

    void socketLivesInAPrivateFolder_data()
    {
        QTest::addColumn<int>("runtimeMode"); // -1: no runtime folder
        QTest::addColumn<bool>("usesRuntime");
        QTest::newRow("private runtime folder") << 0700 << true;
        QTest::newRow("runtime folder others can enter") << 0755 << false;
        QTest::newRow("runtime folder anyone can write") << 01777 << false;
        QTest::newRow("no runtime folder") << -1 << false;
    }
    void socketLivesInAPrivateFolder()
    {
        QFETCH(int, runtimeMode);
        QFETCH(bool, usesRuntime);
        // A socket's path must fit in 108 bytes; the test's own temporary
        // folder lies deep in the build tree, a checkout's depth away.
        QTemporaryDir runtime(u"/tmp/tovana-run-XXXXXX"_s);
        QVERIFY(runtime.isValid());
        if (runtimeMode >= 0)
            QCOMPARE(::chmod(QFile::encodeName(runtime.path()).constData(), mode_t(runtimeMode)), 0);
        // Has to be in place before the server name is asked for, because the name depends on the
        // variable. The -1 row passes a null string, which unsets it.
        RuntimeDirGuard guard(runtimeMode >= 0 ? runtime.path() : QString());

        const auto name = SingleInstanceLinkSource::defaultServerName();
        const auto folder = usesRuntime ? runtime.path() : ownFallbackFolder();
        QCOMPARE(name, folder + u"/tovana-links"_s);
        // In the fallback rows init() removed the folder, so asking for the name must have created
        // it, with access for the owner alone.
        QCOMPARE(modeOf(folder), mode_t(0700));

        SingleInstanceLinkSource source;
        QSignalSpy received(&source, &LinkSource::linkReceived);
        QVERIFY(source.listen());
        QVERIFY(SingleInstanceLinkSource::forwardToRunningInstance(u"tovana://oauth/?code=abc"_s));
        // Sender and receiver share this thread, so the link is delivered only once wait() runs
        // the event loop.
        QVERIFY(received.wait());
        QCOMPARE(received.first().first().toString(), u"tovana://oauth/?code=abc"_s);
    }

    // A per-user folder that is not private (made by another account, or
    // loosened) is not trusted: links are then not shared at all.
    void loosenedFolderIsNotUsed()
    {
        RuntimeDirGuard guard{QString()};
        QVERIFY(QDir().mkpath(ownFallbackFolder()));
        // An explicit chmod is needed because the umask would strip bits from the mode given at
        // creation.
        QCOMPARE(::chmod(QFile::encodeName(ownFallbackFolder()).constData(), 0777), 0);
        const QRegularExpression notPrivate(u"is not private to this user"_s);
        // One expected warning for each of the three calls below, as each checks the folder again;
        // a changed number of checks needs a changed count.
        for (int i = 0; i < 3; ++i)
            QTest::ignoreMessage(QtWarningMsg, notPrivate);
        QVERIFY(SingleInstanceLinkSource::defaultServerName().isEmpty());
        SingleInstanceLinkSource source;
        QVERIFY(!source.listen());
        QVERIFY(!SingleInstanceLinkSource::forwardToRunningInstance(u"tovana://oauth/?code=abc"_s));
    }

    // Another account that binds the socket name first gets no link: the
    // second start sees the peer is not its own user and keeps the link.
    void socketHeldByAnotherUserGetsNoLink()
    {
        // Only root can switch the child to another user id.
        if (::geteuid() != 0)
            QSKIP("needs to start a process as another user");
        QTemporaryDir shared;
        QVERIFY(shared.isValid());
        // World-writable, so the child can create its socket here after giving up root.
        QCOMPARE(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
        const QByteArray path = QFile::encodeName(shared.path() + u"/tovana-links"_s);

        // Both pipes run from child to parent: ready carries one byte once the socket is
        // listening, report carries the number of bytes the child received.
        int ready[2];
        int report[2];
        QCOMPARE(::pipe(ready), 0);
        QCOMPARE(::pipe(report), 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // Only system calls from here: the squatter, as "nobody".
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(2);
            const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            ::memcpy(address.sun_path, path.constData(), size_t(path.size()));
            // Binding creates the socket file, so chmod comes after it. Mode 0777 lets any user
            // connect, so file permissions are not what holds the link back.
            if (::bind(server, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
                || ::chmod(path.constData(), 0777) != 0 || ::listen(server, 1) != 0)
                ::_exit(3);
            // Sent only after listen() succeeds, so the parent never tries to connect too early.
            char one = 1;
            (void)!::write(ready[1], &one, 1);
            ::alarm(10);
            // If nobody connects, the alarm ends the child; the report pipe then closes and the
            // parent's read returns instead of hanging.
            const int peer = ::accept(server, nullptr, nullptr);
            char buffer[256];
            long total = 0;
            // Counts until the peer closes its end, so even a partly sent link shows up in the
            // total.
            for (long n; (n = ::read(peer, buffer, sizeof buffer)) > 0;)
                total += n;
            (void)!::write(report[1], &total, sizeof total);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(report[1]);
        // Collects the child on every way out, including a skip or a failed check. The alarm
        // bounds how long waitpid can block.
        const auto reap = qScopeGuard([&] {
            ::close(ready[0]);
            ::close(report[0]);
            int status = 0;
            ::waitpid(child, &status, 0);
        });
        char one = 0;
        // A child that could not switch user or bind exits without writing. As the parent closed
        // its own write ends, the read then returns 0 and the test is skipped.
        if (::read(ready[0], &one, 1) != 1)
            QSKIP("another user cannot reach the temporary folder here");

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"belongs to another user"_s));
        QVERIFY(!SingleInstanceLinkSource::forwardToRunningInstance(u"tovana://oauth/?code=secret"_s,
                                                                    QFile::decodeName(path)));
        // Starts at -1 so that an unfilled value cannot pass for zero bytes received.
        long received = -1;
        QCOMPARE(::read(report[0], &received, sizeof received), ssize_t(sizeof received));
        QCOMPARE(received, 0L);
    }
};

QTEST_GUILESS_MAIN(TestLinkSource)
#include "tst_link_source.moc"
