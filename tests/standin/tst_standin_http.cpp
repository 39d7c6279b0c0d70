// The stand-in's HTTP framing: a request whose length cannot be trusted is
// refused instead of being read (or re-read) as something else.
#include "test_backend.h"
#include "test_services.h"

#include <QTcpSocket>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovana;

namespace {

// Sends raw bytes and returns everything that comes back until the server
// closes the connection or goes quiet.
QByteArray exchange(quint16 port, const QByteArray &request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(2000))
        return {};
    socket.write(request);
    QByteArray answer;
    QTest::qWaitFor(
        [&] {
            answer += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState || answer.contains("\r\n\r\n{");
        },
        3000);
    return answer + socket.readAll();
}

} // namespace

class TestStandinHttp : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void untrustworthyLengthIsRefused_data()
    {
        QTest::addColumn<QByteArray>("length");
        QTest::newRow("negative") << QByteArray("-5");
        QTest::newRow("minus one") << QByteArray("-1");
        QTest::newRow("not a number") << QByteArray("abc");
        QTest::newRow("exponent") << QByteArray("1e3");
        QTest::newRow("beyond 64 bits") << QByteArray("99999999999999999999999");
    }
    void untrustworthyLengthIsRefused()
    {
        QFETCH(QByteArray, length);
        test::TestServices services;
        test::TestBackend backend;
        const auto answer = exchange(backend.http().port(),
                                     "POST /health HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + length
                                         + "\r\n\r\n{\"a\":1}");
        QVERIFY2(answer.startsWith("HTTP/1.1 400 "), answer.constData());
        QCOMPARE(answer.count("HTTP/1.1"), 1); // answered once, not re-read in a loop
        QVERIFY(backend.http().requests().isEmpty());

        // The server goes on serving.
        const auto health = exchange(backend.http().port(), "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QVERIFY2(health.startsWith("HTTP/1.1 200 "), health.constData());
    }
};

QTEST_GUILESS_MAIN(TestStandinHttp)
#include "tst_standin_http.moc"
