// The stand-in's HTTP framing: a request whose length cannot be trusted is
// refused instead of being read (or re-read) as something else.
#include "test_backend.h"
#include "test_services.h"

#include <QTcpServer>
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

    // A stand-in that is down refuses connections but keeps its port: a
    // client still trying its address must not reach another test's (or
    // program's) server there, and coming back up gets the same port.
    void aDownStandinKeepsItsPort()
    {
        test::TestServices services;
        test::TestBackend backend;
        const auto port = backend.http().port();
        backend->setDown(true);
        QTcpSocket refused;
        refused.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(!refused.waitForConnected(2000));
        QCOMPARE(refused.error(), QAbstractSocket::ConnectionRefusedError);
        QTcpServer stranger;
        QVERIFY(!stranger.listen(QHostAddress::LocalHost, port));
        backend->setDown(false);
        QCOMPARE(backend.http().port(), port);
        const auto health = exchange(port, "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QVERIFY2(health.startsWith("HTTP/1.1 200 "), health.constData());
    }

    // A head that never ends is refused once it is past the limit, not kept.
    void anEndlessHeadIsRefused()
    {
        test::TestServices services;
        test::TestBackend backend;
        const auto answer = exchange(backend.http().port(), "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Filler: "
                                                                + QByteArray(100'000, 'a'));
        QVERIFY2(answer.startsWith("HTTP/1.1 431 "), answer.left(200).constData());
        QVERIFY(backend.http().requests().isEmpty());
    }

    // The record of requests keeps the latest ones; past a total size of
    // bodies the oldest lose theirs, the latest keeps its own.
    void theRequestRecordIsBounded()
    {
        test::TestServices services;
        test::TestBackend backend;
        const auto half = QByteArray(standin::HttpServer::kRecordedBodyBytes / 2 + 1, 'b');
        QByteArray pipelined;
        const auto post = [&](const QByteArray &name) {
            pipelined += "POST /" + name + " HTTP/1.1\r\nContent-Length: " + QByteArray::number(half.size())
                         + "\r\n\r\n" + half;
        };
        post("first");
        for (int i = 0; i < standin::HttpServer::kRecordedRequests - 2; ++i)
            pipelined += "GET /health?n=" + QByteArray::number(i) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        post("second");
        for (int i = 0; i < 10; ++i)
            pipelined += "GET /health?m=" + QByteArray::number(i) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, backend.http().port());
        QVERIFY(socket.waitForConnected(2000));
        socket.write(pipelined);
        QTRY_COMPARE(backend.http().requestsTo(u"/health"_s).size() > 0
                         && backend.http().requests().last().query.queryItemValue(u"m"_s) == u"9"_s,
                     true);
        QCOMPARE(backend.http().requests().size(), standin::HttpServer::kRecordedRequests);
        QVERIFY(backend.http().requestsTo(u"/first"_s).isEmpty());
        QCOMPARE(backend.http().requestsTo(u"/second"_s).first().body, half);

        // A third large body takes the second's place.
        socket.write("POST /third HTTP/1.1\r\nContent-Length: " + QByteArray::number(half.size()) + "\r\n\r\n" + half);
        QTRY_COMPARE(backend.http().requestsTo(u"/third"_s).size(), 1);
        QVERIFY(backend.http().requestsTo(u"/second"_s).first().body.isEmpty());
        QCOMPARE(backend.http().requestsTo(u"/third"_s).first().body, half);
    }
};

QTEST_GUILESS_MAIN(TestStandinHttp)
#include "tst_standin_http.moc"
