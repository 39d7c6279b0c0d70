/*
 * Runs a streaming chat client against a scripted HTTP backend and checks what reaches its owner:
 * text, phases, errors and the final outcome. A typical test scripts an answer for POST /sse, has
 * SseRecorder build the client, awaits connect() through a TaskProbe and compares what the
 * recorder collected. The script has to be set before connect(), since the request goes out from
 * there. Two kinds of time are in play: the client's silence limit follows a manual clock that the
 * tests advance, while chunk delays and network waits pass in real time. One backend serves the
 * whole run, and its scripts and recorded requests are cleared between tests.
 */
#include "sse_recorder.h"

#include "chat/sse_client_with_body.h"
#include "foundation/http_transport.h"
#include "manual_clock.h"
#include "task_probe.h"
#include "test_backend.h"

#include <QJsonDocument>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;
using tovana::standin::Chunk;
using tovana::standin::Response;

namespace {

// Makes each piece a chunk of its own, so a test decides where the bytes are split. With keepOpen
// the body does not end after the last chunk; an outcome then has to come from a marker, an error
// or the silence timer, not from the end of the body.
Response streamOf(const QList<QByteArray> &pieces, int delayMs = 0, bool keepOpen = false)
{
    Response r;
    r.withHeader("Content-Type", "text/event-stream");
    for (const auto &p : pieces)
        r.chunks.append(Chunk{p, delayMs});
    r.keepStreamOpen = keepOpen;
    return r;
}

} // namespace

// QTest runs each private slot as a test and feeds it the rows of the slot with the same name plus
// _data. cleanup() runs after every row, not just after every function.
class TestSseClient : public QObject
{
    Q_OBJECT

private:
    // Starts a client on a scripted answer and waits until it has reported.
    void runStream(const Response &response, SseRecorder &rec, std::unique_ptr<SSEClientWithBody> &client)
    {
        _backend->http().script("POST", u"/sse"_s, response);
        // The first star unwraps the unique_ptr, the second is TestBackend's own operator and
        // yields the object that knows the origin.
        client = rec.makeClient((**_backend).origin() + u"/sse"_s);
        TaskProbe<void> connect(client->connect());
        QVERIFY(connect.wait());
        // A start that goes wrong is reported to the recorder as an error and leaves connect()
        // unfailed, so this check only catches an exception raised out of connect().
        QVERIFY(!connect.failed());
    }

    std::unique_ptr<TestBackend> _backend;

private Q_SLOTS:
    void initTestCase() { _backend = std::make_unique<TestBackend>(); }
    void cleanup()
    {
        // Tests count the requests to /sse and take the first one; leftovers from an earlier test
        // would shift those counts.
        _backend->http().clearScripts();
        _backend->http().clearRequests();
    }
    // The stand-in stays up to the end of the process: streams left open by
    // the silence tests must not outlive it. A static keeps it reachable, so
    // the leak check of the sanitizer run does not take it for a leak.
    void cleanupTestCase()
    {
        // The pointer itself is volatile, so the store is kept although nothing reads it back.
        // release() gives up ownership without running the destructor.
        static TestBackend *volatile keptUntilExit = nullptr;
        keptUntilExit = _backend.release();
    }

    void sendsBodyAndStreamHeaders()
    {
        // Locals are destroyed in reverse order: the client goes first, then the recorder it
        // reports to, then the clock. Keep this order of declaration.
        ManualClockGuard clock;
        SseRecorder rec;
        std::unique_ptr<SSEClientWithBody> client;
        runStream(streamOf({"data: [DONE]\n"}), rec, client);
        QTRY_COMPARE(rec.done, 1);
        const auto sent = _backend->http().requestsTo(u"/sse"_s).first();
        QCOMPARE(sent.header("accept"), QByteArray("text/event-stream"));
        QCOMPARE(sent.header("cache-control"), QByteArray("no-cache"));
        QCOMPARE(sent.header("authorization"), QByteArray("Bearer t"));
        QCOMPARE(sent.body, QByteArray("{}"));
    }

    // Every kind of data line, each ending the stream with the end marker.
    void dataLines_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QStringList>("expectedData");
        QTest::addColumn<int>("expectedPhases");

        QTest::newRow("token text") << QList<QByteArray>{"data: {\"token\":\"Hel\"}\n", "data: {\"token\":\"lo\"}\n",
                                                         "data: [DONE]\n"}
                                    << QStringList{u"Hel"_s, u"lo"_s} << 0;
        // The token key is present though empty, so content is not tried, and the empty text adds
        // no data entry.
        QTest::newRow("first present key decides")
            << QList<QByteArray>{"data: {\"token\":\"\",\"content\":\"x\"}\n", "data: [DONE]\n"} << QStringList{} << 0;
        // Each object holds a single key, so this row shows that all four keys count as text and
        // that arrival order is kept, not which key wins over another.
        QTest::newRow("later keys in order")
            << QList<QByteArray>{"data: {\"delta\":\"a\"}\n", "data: {\"text\":\"b\"}\n",
                                 "data: {\"assistant_response\":\"c\"}\n", "data: {\"response\":\"d\"}\n",
                                 "data: [DONE]\n"}
            << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s} << 0;
        // A message is ordinary text unless it reads "Stream complete", which ends the stream; see
        // completionRules_data().
        QTest::newRow("other message passes")
            << QList<QByteArray>{"data: {\"message\":\"Hi\"}\n", "data: [DONE]\n"} << QStringList{u"Hi"_s} << 0;
        // A token that is not a string is not converted: the owner gets the whole JSON text
        // instead of 5.
        QTest::newRow("numeric token passes whole payload")
            << QList<QByteArray>{"data: {\"token\":5}\n", "data: [DONE]\n"} << QStringList{u"{\"token\":5}"_s} << 0;
        // Payloads that are not JSON objects pass as they came: the quotes around q stay, and so
        // does the blank at the end of "plain words ".
        QTest::newRow("scalar and plain payloads unchanged")
            << QList<QByteArray>{"data: 42\n", "data: \"q\"\n", "data: plain words \n", "data: [DONE]\n"}
            << QStringList{u"42"_s, u"\"q\""_s, u"plain words "_s} << 0;
        QTest::newRow("unknown object dropped")
            << QList<QByteArray>{"data: {\"foo\":1}\n", "data: [DONE]\n"} << QStringList{} << 0;
        // Without a blank after the colon, "data:" is not taken as a data line, so x is lost and
        // only y arrives.
        QTest::newRow("ignored line kinds") << QList<QByteArray>{": comment\n",
                                                                 "id: 3\n",
                                                                 "retry: 10\n",
                                                                 "data:{\"token\":\"x\"}\n",
                                                                 "data: {\"token\":\"y\"}\n",
                                                                 "data: [DONE]\n"}
                                            << QStringList{u"y"_s} << 0;
        // The blank line does not clear the pending event name, but the phase's data line uses it
        // up: the token after it is text again.
        QTest::newRow("phase survives blank line")
            << QList<QByteArray>{"event: phase\n", "\n", "data: {\"phase\":\"p\",\"status\":\"running\"}\n",
                                 "data: {\"token\":\"t\"}\n", "data: [DONE]\n"}
            << QStringList{u"t"_s} << 1;
        // The first marker is taken as the payload of the pending phase, so it neither ends the
        // stream nor counts as a phase. The second one, with no event pending, ends it.
        QTest::newRow("phase done marker is dropped, stream goes on")
            << QList<QByteArray>{"event: phase\n", "data: [DONE]\n", "data: {\"token\":\"after\"}\n", "data: [DONE]\n"}
            << QStringList{u"after"_s} << 0;
        QTest::newRow("json split across chunks")
            << QList<QByteArray>{"data: {\"tok", "en\":\"joined\"}\n", "data: [DONE]\n"} << QStringList{u"joined"_s}
            << 0;
        // The \r closing the first chunk and the \n opening the second belong to one line break.
        // The lone \r after b is a break of its own; without it the marker would be glued to b's
        // payload.
        QTest::newRow("crlf split between chunks, lone cr")
            << QList<QByteArray>{"data: {\"token\":\"a\"}\r", "\ndata: {\"token\":\"b\"}\rdata: [DONE]\r\n"}
            << QStringList{u"a"_s, u"b"_s} << 0;
        // The é is the two bytes c3 a9, and each chunk holds one of them. Decoding chunk by chunk
        // would see malformed text, so the half character has to be kept until the rest arrives.
        QTest::newRow("utf-8 character split across chunks")
            << QList<QByteArray>{"data: {\"token\":\"caf\xc3", "\xa9\"}\n", "data: [DONE]\n"} << QStringList{u"café"_s}
            << 0;
        // All three lines come in one chunk, so the client has to drop what is left of its input
        // at the marker, not merely stop reading further chunks.
        QTest::newRow("line after end marker ignored")
            << QList<QByteArray>{"data: {\"token\":\"a\"}\ndata: [DONE]\ndata: {\"token\":\"late\"}\n"}
            << QStringList{u"a"_s} << 0;
    }

    void dataLines()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(QStringList, expectedData);
        QFETCH(int, expectedPhases);
        ManualClockGuard clock;
        SseRecorder rec;
        std::unique_ptr<SSEClientWithBody> client;
        // The stream stays open and the clock stands still, so neither the end of the body nor
        // silence can cause the single done: it has to come from the marker. The 5 ms delay spaces
        // the pieces out.
        runStream(streamOf(pieces, 5, true), rec, client);
        QTRY_COMPARE(rec.done, 1);
        QCOMPARE(rec.data, expectedData);
        QCOMPARE(rec.phases.size(), expectedPhases);
        QVERIFY(rec.errors.isEmpty());
        QVERIFY(client->isClosed());
    }

    // Only the end marker completes an answer: a body that ends without it
    // was cut off (a lost connection, or no event stream at all), whatever
    // text came before.
    void completionRules_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<bool>("keepOpen");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<bool>("completes");
        QTest::addColumn<QStringList>("expectedData");
        // This message works as an end marker: it completes a stream that is still open and is not
        // passed on as text.
        QTest::newRow("stream complete message") << QList<QByteArray>{"data: {\"message\":\"Stream complete\"}\n"}
                                                 << true << QByteArray("text/event-stream") << true << QStringList{};
        // The last line has no line break, so it is only read as a line once the body ends. It
        // must still count as the marker.
        QTest::newRow("end marker on an unterminated last line")
            << QList<QByteArray>{"data: {\"token\":\"a\"}\ndata: [DONE]"} << false << QByteArray("text/event-stream")
            << true << QStringList{u"a"_s};
        QTest::newRow("end of body without text")
            << QList<QByteArray>{} << false << QByteArray("text/event-stream") << false << QStringList{};
        // The unterminated b is delivered too, yet the stream counts as cut off: delivering text
        // and completing are separate decisions.
        QTest::newRow("end of body after text, last line unterminated")
            << QList<QByteArray>{"data: {\"token\":\"a\"}\ndata: {\"token\":\"b\"}"} << false
            << QByteArray("text/event-stream") << false << QStringList{u"a"_s, u"b"_s};
        QTest::newRow("done without the blank is no marker")
            << QList<QByteArray>{"data:[DONE]\n"} << false << QByteArray("text/event-stream") << false << QStringList{};
        QTest::newRow("an html page with status 200")
            << QList<QByteArray>{"<!DOCTYPE html>\n<html><body>Bad gateway</body></html>\n"} << false
            << QByteArray("text/html") << false << QStringList{};
    }

    void completionRules()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(bool, keepOpen);
        QFETCH(QByteArray, contentType);
        QFETCH(bool, completes);
        QFETCH(QStringList, expectedData);
        ManualClockGuard clock;
        SseRecorder rec;
        std::unique_ptr<SSEClientWithBody> client;
        auto response = streamOf(pieces, 0, keepOpen);
        // Replaces the whole header list, so the type set by streamOf() is not sent beside this
        // one.
        response.headers = {{"Content-Type", contentType}};
        runStream(response, rec, client);
        // Waits for an outcome of either kind, so a wrong one fails in the next comparison at once
        // instead of running into the wait's time limit.
        QTRY_COMPARE(rec.outcomes(), 1);
        QCOMPARE(rec.done, completes ? 1 : 0);
        if (!completes)
            QCOMPARE(rec.errors, QStringList{SSEClient::kCutOffMessage});
        QCOMPARE(rec.data, expectedData);
        // Gives a late second outcome the chance to show up, for example an error from the body
        // ending after the marker was handled.
        pumpIdle();
        QCOMPARE(rec.outcomes(), 1);
    }

    // A server that accepts the request and never answers gets the same
    // silence limit as one that stops mid-answer.
    void silenceBeforeTheHeadFailsTheStart()
    {
        ManualClockGuard clock;
        SseRecorder rec;
        Response silent;
        silent.hang = true;
        _backend->http().script("POST", u"/sse"_s, silent);
        auto client = rec.makeClient((**_backend).origin() + u"/sse"_s);
        TaskProbe<void> connect(client->connect());
        // Makes sure the request has reached the server before the clock moves, so the silence
        // measured is the server's.
        QTRY_COMPARE(_backend->http().requestsTo(u"/sse"_s).size(), 1);
        // 44,999 ms is one short of the 45 s limit; the single millisecond added below reaches it.
        clock->advance(44'999);
        pumpIdle();
        QVERIFY(!connect.done());
        clock->advance(1);
        QVERIFY(connect.wait());
        QVERIFY(!connect.failed());
        QCOMPARE(rec.errors, QStringList{SSEClient::kTimeoutMessage});
        QVERIFY(client->isClosed());
    }

    // A line that never ends is cut off at the cap instead of growing
    // without bound.
    void endlessLineEndsTheStream()
    {
        ManualClockGuard clock;
        SseRecorder rec;
        // Five quarters make one line of about 1.25 times the cap, with no line break in it. The
        // stream stays open, so the error cannot come from the end of the body, and the text sent
        // before the long line must still arrive.
        const QByteArray quarter(SSEClient::kMaxLineLength / 4, 'x');
        std::unique_ptr<SSEClientWithBody> client;
        runStream(
            streamOf({"data: {\"token\":\"a\"}\n", "data: " + quarter, quarter, quarter, quarter, quarter}, 0, true),
            rec, client);
        QTRY_COMPARE(rec.outcomes(), 1);
        QCOMPARE(rec.data, QStringList{u"a"_s});
        QCOMPARE(rec.errors, QStringList{SSEClient::kLineTooLongMessage});
        QVERIFY(client->isClosed());
    }

    void silenceBeforeTextFails()
    {
        ManualClockGuard clock;
        SseRecorder rec;
        std::unique_ptr<SSEClientWithBody> client;
        // A phase is not text, so silence after it is an error, unlike in
        // silenceAfterTextCompletesOnce().
        runStream(streamOf({"event: phase\ndata: {\"phase\":\"p\"}\n"}, 0, true), rec, client);
        QTRY_COMPARE(rec.phases.size(), 1);
        clock->advance(44'999);
        QCOMPARE(rec.outcomes(), 0);
        clock->advance(1);
        // Compared right after advance() without waiting: timers that fall due fire inside that
        // call.
        QCOMPARE(rec.errors, QStringList{u"Stream timeout: No data received for 45 seconds"_s});
        QCOMPARE(rec.done, 0);
        QVERIFY(client->isClosed());
    }

    void silenceAfterTextCompletesOnce()
    {
        ManualClockGuard clock;
        SseRecorder rec;
        std::unique_ptr<SSEClientWithBody> client;
        // Once text has arrived, silence completes the answer instead of failing it. This differs
        // from a body that ends without the marker, which is an error even after text.
        runStream(streamOf({"data: {\"token\":\"partial\"}\n"}, 0, true), rec, client);
        QTRY_COMPARE(rec.data.size(), 1);
        clock->advance(30'000);
        QCOMPARE(rec.outcomes(), 0);
        // The clock now stands at 75 s, past the 45 s limit. The further 90 s below show that the
        // timer does not fire a second time.
        clock->advance(45'000);
        QCOMPARE(rec.done, 1);
        clock->advance(90'000);
        QCOMPARE(rec.outcomes(), 1);
    }

    // Any bytes re-arm the silence timer, also those of a line not ended yet.
    void receivedBytesRearmTheTimer_data()
    {
        QTest::addColumn<QByteArray>("later");
        QTest::newRow("a whole line") << QByteArray(": ping\n");
        QTest::newRow("part of a line") << QByteArray("data: {\"tok");
    }

    void receivedBytesRearmTheTimer()
    {
        QFETCH(QByteArray, later);
        ManualClockGuard clock;
        SseRecorder rec;
        const QByteArray first(": first\n");
        auto response = streamOf({first}, 0, true);
        response.chunks.append(Chunk{later, 150});
        _backend->http().script("POST", u"/sse"_s, response);
        auto client = rec.makeClient((**_backend).origin() + u"/sse"_s);
        TaskProbe<void> connect(client->connect());
        // The request is out and nothing of the answer has been read yet.
        const auto replies = HttpTransport::networkManager().findChildren<QNetworkReply *>();
        // Searched from the back because the newest child comes last, and streams left open by
        // earlier tests may still have unfinished replies to the same path.
        const auto open = std::find_if(replies.rbegin(), replies.rend(), [](QNetworkReply *reply) {
            return !reply->isFinished() && reply->url().path() == u"/sse"_s;
        });
        QVERIFY(open != replies.rend());
        // Attached before connect.wait() lets events run, so no progress report is missed.
        QSignalSpy progress(*open, &QNetworkReply::downloadProgress);
        QVERIFY(connect.wait());
        QVERIFY(!connect.failed());
        clock->advance(40'000);
        // The second piece comes 150 ms later in real time, while the clock
        // stands at 40 s: it moves on once the reply has taken it in.
        const qint64 body = first.size() + later.size();
        // The first argument of downloadProgress is the running total of bytes received, so
        // reaching the size of both pieces means the second one is in.
        QTRY_VERIFY(!progress.isEmpty() && progress.constLast().constFirst().toLongLong() >= body);
        pumpIdle();
        // The clock goes from 40 s to 80 s. Without the re-arm at 40 s the timer would have fired
        // at 45 s; with it the limit lies at 85 s, which the last 5 s reach. Neither piece holds
        // text, so the outcome is an error.
        clock->advance(40'000);
        QCOMPARE(rec.outcomes(), 0);
        clock->advance(5'000);
        QCOMPARE(rec.errors.size(), 1);
    }

    void rejectedStatusFailsStart()
    {
        ManualClockGuard clock;
        SseRecorder rec;
        _backend->http().script("POST", u"/sse"_s, Response::error(401, u"Invalid token"_s));
        auto client = rec.makeClient((**_backend).origin() + u"/sse"_s);
        TaskProbe<void> connect(client->connect());
        QVERIFY(connect.wait());
        QVERIFY(!connect.failed());
        QCOMPARE(rec.errors, QStringList{u"Exception: Failed to connect: 401"_s});
        QVERIFY(client->isClosed());
    }

    // The start's failure stays readable as a value after connect(), for
    // the code that awaited it; a stream that opened has none.
    void startErrorKeepsTheCode()
    {
        ManualClockGuard clock;
        SseRecorder rec;
        _backend->http().script("POST", u"/sse"_s, Response::error(503, u"busy"_s));
        auto refused = rec.makeClient((**_backend).origin() + u"/sse"_s);
        TaskProbe<void> connect(refused->connect());
        QVERIFY(connect.wait());
        // A refusal carries the HTTP status; the silence case below carries nothing beyond its
        // code.
        QCOMPARE(refused->startError(), std::optional(StreamError{StreamError::Code::Refused, {}, 503}));

        Response hang;
        hang.hang = true;
        _backend->http().script("POST", u"/sse"_s, hang);
        auto silent = rec.makeClient((**_backend).origin() + u"/sse"_s);
        TaskProbe<void> waiting(silent->connect());
        // Two, because the refused request of the first client is still recorded: cleanup() only
        // runs between tests.
        QTRY_COMPARE(_backend->http().requestsTo(u"/sse"_s).size(), 2);
        clock->advance(SSEClient::kInactivityTimeoutMs);
        QVERIFY(waiting.wait());
        QCOMPARE(silent->startError(), std::optional(StreamError{StreamError::Code::Silence}));
        // Both clients report to the same recorder, so the errors add up in the order of the
        // starts.
        QCOMPARE(rec.errors, (QStringList{u"Exception: Failed to connect: 503"_s, SSEClient::kTimeoutMessage}));

        std::unique_ptr<SSEClientWithBody> opened;
        runStream(streamOf({"data: [DONE]\n"}), rec, opened);
        QCOMPARE(opened->startError(), std::nullopt);
    }

    void raisingErrorHandlerFailsConnect()
    {
        ManualClockGuard clock;
        SseRecorder rec;
        // Makes the recorder raise from its error handler. The exception has to come out of
        // connect() to whoever awaits it, and the client must end up closed all the same.
        rec.raiseOnError = true;
        _backend->http().script("POST", u"/sse"_s, Response::error(500, u"boom"_s));
        auto client = rec.makeClient((**_backend).origin() + u"/sse"_s);
        TaskProbe<void> connect(client->connect());
        QVERIFY(connect.wait());
        QVERIFY(connect.failed());
        QCOMPARE(connect.errorText(), u"owner refused the failure"_s);
        QVERIFY(client->isClosed());
    }

    void refusedConnectionIsSocketFailure()
    {
        ManualClockGuard clock;
        SseRecorder rec;
        QTcpServer probe; // a port that nothing listens on once the probe closes
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const auto url = u"http://127.0.0.1:%1/sse"_s.arg(probe.serverPort());
        probe.close();
        auto client = rec.makeClient(url);
        TaskProbe<void> connect(client->connect());
        QVERIFY(connect.wait());
        QCOMPARE(rec.errors.size(), 1);
        QVERIFY2(rec.errors.first().contains(u"SocketException"_s), qPrintable(rec.errors.first()));
    }

    void dropInsideBodyIsOneErrorAndNoDone()
    {
        ManualClockGuard clock;
        SseRecorder rec;
        auto response = streamOf({"data: {\"token\":\"a\"}\n"});
        // The body stops far short of 5000 bytes, so the transport sees a dropped connection and
        // not a regular end. The text before the drop does not turn this into a completion.
        response.withHeader("Content-Length", "5000"); // promised more than is sent
        std::unique_ptr<SSEClientWithBody> client;
        runStream(response, rec, client);
        QTRY_COMPARE(rec.outcomes(), 1);
        QCOMPARE(rec.data, QStringList{u"a"_s});
        // value(0) gives an empty string when there is no error, so the check fails with a message
        // instead of reading past the end of the list.
        QVERIFY2(rec.errors.value(0).contains(u"Connection closed while receiving data"_s),
                 qPrintable(rec.errors.value(0)));
        // 60 s is past the silence limit: after an error the timer must not add a second outcome.
        clock->advance(60'000);
        pumpIdle();
        QCOMPARE(rec.outcomes(), 1);
    }

    void malformedUtf8IsStreamError()
    {
        ManualClockGuard clock;
        SseRecorder rec;
        std::unique_ptr<SSEClientWithBody> client;
        // The bytes ff and fe occur nowhere in valid UTF-8. With the stream open and the clock
        // still, the error can only come from decoding them.
        runStream(streamOf({"data: \xff\xfe\n"}, 0, true), rec, client);
        QTRY_COMPARE(rec.errors.size(), 1);
        QCOMPARE(rec.done, 0);
    }

    void ownerCloseSilencesEverything()
    {
        ManualClockGuard clock;
        SseRecorder rec;
        std::unique_ptr<SSEClientWithBody> client;
        // Chunks a second apart: on a busy machine the close may still come
        // after the second, but never after the end.
        runStream(streamOf({"data: {\"token\":\"a\"}\n", "data: {\"token\":\"b\"}\n", "data: [DONE]\n"}, 1000), rec,
                  client);
        QTRY_VERIFY(!rec.data.isEmpty());
        QCOMPARE(rec.outcomes(), 0);
        client->close();
        // Closing twice is allowed and has no further effect.
        client->close();
        // Compared with a snapshot and not with a fixed list, since b may already have arrived by
        // now.
        const auto atClose = rec.data;
        pumpIdle();
        clock->advance(120'000);
        // Longer than the 1000 ms between chunks, so the next one has real time to arrive and be
        // ignored; the 120 s on the manual clock do the same for the silence timer.
        QTest::qWait(1200);
        QCOMPARE(rec.data, atClose);
        QCOMPARE(rec.outcomes(), 0);
    }

    void closeWhileConnectingEndsConnectQuietly()
    {
        ManualClockGuard clock;
        SseRecorder rec;
        Response slow = streamOf({"data: [DONE]\n"});
        // The answer is held back for 200 ms, so the close after about 20 ms normally meets a
        // client that is still connecting. connect() must then finish without raising, and the
        // owner hears of neither an error nor a completion.
        slow.delayMs = 200;
        _backend->http().script("POST", u"/sse"_s, slow);
        auto client = rec.makeClient((**_backend).origin() + u"/sse"_s);
        TaskProbe<void> connect(client->connect());
        QTest::qWait(20);
        client->close();
        QVERIFY(connect.wait());
        QVERIFY(!connect.failed());
        pumpIdle();
        QCOMPARE(rec.outcomes(), 0);
    }
};

// Provides a main() with a QCoreApplication, whose event loop the network code needs, and no GUI.
// The .moc file is included below because the Q_OBJECT class is declared in this source file and
// not in a header.
QTEST_GUILESS_MAIN(TestSseClient)
#include "tst_sse_client.moc"
