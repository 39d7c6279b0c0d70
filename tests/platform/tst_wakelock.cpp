#include "platform/wakelock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTest>

using namespace tovana;
using namespace Qt::StringLiterals;

// The system wakelock against a session bus that takes every connection and
// never answers: asking for the screen to stay awake must not wait for it.
class TestWakelock : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void aSilentBusHoldsUpNeitherStartNorQuit()
    {
        // An abstract socket: a path under the test's temporary folder can
        // pass the length a socket address allows when the checkout sits deep.
        const QString name = u"tovana-silent-bus-%1"_s.arg(QCoreApplication::applicationPid());
        QLocalServer silentBus;
        silentBus.setSocketOptions(QLocalServer::AbstractNamespaceOption);
        QVERIFY2(silentBus.listen(name), qPrintable(silentBus.errorString()));
        QList<QLocalSocket *> held;
        connect(&silentBus, &QLocalServer::newConnection, this, [&] {
            while (auto *socket = silentBus.nextPendingConnection())
                held << socket;
        });
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:abstract=" + name.toLocal8Bit());

        QElapsedTimer elapsed;
        elapsed.start();
        {
            SystemWakelock wakelock;
            wakelock.enable();
            QVERIFY(wakelock.isEnabled());
            wakelock.disable();
            QVERIFY(!wakelock.isEnabled());
            wakelock.enable();
            QVERIFY2(elapsed.elapsed() < 500, qPrintable(QString::number(elapsed.elapsed())));
        }
        // Leaving gives up on the bus after a bounded wait.
        QVERIFY2(elapsed.elapsed() < 5000, qPrintable(QString::number(elapsed.elapsed())));
    }
};

QTEST_GUILESS_MAIN(TestWakelock)
#include "tst_wakelock.moc"
