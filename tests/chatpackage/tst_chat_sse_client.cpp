/*
 * Feeds scripted byte streams to the chat's server-sent-events client and checks the exact events
 * it produces, from normal answers through odd payloads to broken, endless and silent connections.
 * Each case scripts a reply, opens a stream and hands it to a StreamRecorder; listening is what
 * sends the request, so the script has to come first. Failures of the connection or the data
 * arrive as error events among the values, after which the stream ends. Time limits are tested by
 * moving a manual clock instead of waiting.
 */
#include "manual_clock.h"
#include "stream_recorder.h"
#include "task_probe.h"
#include "test_backend.h"

#include "data/chat_sse_client.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTest>

using namespace tovana;
using namespace tovana::chatpackage;
using namespace tovana::test;
using namespace Qt::StringLiterals;

namespace {

const auto kPath = u"/talkToTovana/stream/v2"_s;

// A 200 event stream whose pieces go out apart, so each arrives on its own.
standin::Response streamOf(const QList<QByteArray> &pieces, int pauseMs = 40, bool keepOpen = false)
{
    standin::Response response;
    response.status = 200;
    response.withHeader("Content-Type", "text/event-stream");
    for (const auto &piece : pieces)
        response.chunks.append(standin::Chunk{piece, pauseMs});
    response.keepStreamOpen = keepOpen;
    return response;
}

// The blank line ends the event, and compact JSON keeps the payload on one line because line
// breaks in the text are escaped.
QByteArray token(const QString &text)
{
    return "data: " + QJsonDocument(QJsonObject{{u"token"_s, text}}).toJson(QJsonDocument::Compact) + "\n\n";
}

QString describe(const QList<StreamEvent> &events)
{
    QStringList lines;
    for (const auto &e : events)
        lines << e.toString();
    return lines.join(u'\n');
}

} // namespace

class TestChatSseClient : public QObject
{
    Q_OBJECT

    core::EventStream<StreamEvent> open(TestBackend &backend)
    {
        // The client is destroyed when this returns, before anyone listens, so the stream has to
        // carry everything it needs by itself.
        const ChatSSEClient client(backend->origin(), u"token-1"_s);
        return client.stream({{u"session_id"_s, u"s1"_s}, {u"message"_s, u"Hi"_s}}, kPath);
    }

private Q_SLOTS:
    void eventSequences_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QList<StreamEvent>>("expected");

        // Expected phases carry this fixed time. The case runs under a manual clock, so received
        // phases can be stamped predictably.
        const auto at = QDateTime::fromMSecsSinceEpoch(1'767'225'600'000);
        const auto phase = [&](const QString &name, std::optional<QString> description = std::nullopt) {
            return StreamEvent::phase(AgentPhase{name, at, description});
        };

        // A [DONE] produces a done event even without any text before it, and the token after it
        // is no longer delivered.
        QTest::newRow("done first") << QList<QByteArray>{"data: [DONE]\n\n", token(u"late"_s)}
                                    << QList<StreamEvent>{StreamEvent::done(u""_s, u""_s)};
        // The marker is found inside a longer message and regardless of case. The message itself
        // does not become part of the answer, which stays "Hi".
        QTest::newRow("stream complete in any case")
            << QList<QByteArray>{token(u"Hi"_s), "data: {\"message\": \"The STREAM Complete now\"}\n\n", token(u"x"_s)}
            << QList<StreamEvent>{StreamEvent::token(u"Hi"_s), StreamEvent::done(u"Hi"_s, u"Hi"_s)};
        // A single line end completes each data line here, with no blank line needed. The
        // connection then closes without a marker, and the text gathered so far, "AB", still gives
        // a done event.
        QTest::newRow("no blank after data:, CR LF, other fields skipped")
            << QList<QByteArray>{"event: phase\nid: 3\n: keep-alive\ndata:{\"token\":\"A\"}\r\n",
                                 "data: {\"token\":\"B\"}\r\n\r\n"}
            << QList<StreamEvent>{StreamEvent::token(u"A"_s), StreamEvent::token(u"B"_s),
                                  StreamEvent::done(u"AB"_s, u"AB"_s)};
        // The closing tag takes effect from the next token: " end</thinking>after" counts as
        // thinking as a whole, with the tag cut out, and only "still" is answer text. In the done
        // event the first argument joins both, answer first: "still" followed by "Plan more
        // endafter".
        QTest::newRow("thinking tags")
            << QList<QByteArray>{token(u"<thinking>Plan"_s), token(u" more"_s), token(u" end</thinking>after"_s),
                                 token(u"still"_s)}
            << QList<StreamEvent>{StreamEvent::thinking(u"Plan"_s), StreamEvent::thinking(u" more"_s),
                                  StreamEvent::thinking(u" endafter"_s), StreamEvent::token(u"still"_s),
                                  StreamEvent::done(u"stillPlan more endafter"_s, u"still"_s, u"Plan more endafter"_s)};
        // A tag alone yields no event. The block is never closed, yet its text is still reported
        // as thinking when the answer finishes.
        QTest::newRow("bare opening tag")
            << QList<QByteArray>{token(u"<thinking>"_s), token(u"x"_s), "data: [DONE]\n\n"}
            << QList<StreamEvent>{StreamEvent::thinking(u"x"_s), StreamEvent::done(u"x"_s, u""_s, u"x"_s)};
        // A phase sent along with a bare tag is dropped, while one sent with ordinary text follows
        // its token.
        QTest::newRow("tag token hides its phase, plain token keeps it")
            << QList<QByteArray>{"data: {\"token\":\"<thinking>\",\"phase\":\"hidden\"}\n",
                                 "data: {\"token\":\"</thinking>\"}\n",
                                 "data: {\"token\":\"a\",\"phase\":\"writing\",\"description\":\"Writing\"}\n"}
            << QList<StreamEvent>{StreamEvent::token(u"a"_s), phase(u"writing"_s, u"Writing"_s),
                                  StreamEvent::done(u"a"_s, u"a"_s)};
        // Plain text and the bare 42 pass through as tokens. The broken object, the array, the
        // token that is not a string and the blank payload yield nothing, so the answer is "hello
        // there42".
        QTest::newRow("payloads that are no JSON object")
            << QList<QByteArray>{"data: hello there\n", "data: {broken\n",        "data: 42\n",
                                 "data: [1, 2]\n",      "data: {\"token\": 5}\n", "data:   \n"}
            << QList<StreamEvent>{StreamEvent::token(u"hello there"_s), StreamEvent::token(u"42"_s),
                                  StreamEvent::done(u"hello there42"_s, u"hello there42"_s)};
        // The complete response replaces the joined tokens, "Hello!" instead of "Hello", and ends
        // the stream, so the last piece is ignored.
        QTest::newRow("assistant_response finishes")
            << QList<QByteArray>{token(u"Hel"_s), token(u"lo"_s),
                                 "data: {\"assistant_response\":\"Hello!\",\"assistant_message_id\":\"m-9\"}\n",
                                 token(u"never read"_s)}
            << QList<StreamEvent>{StreamEvent::token(u"Hel"_s), StreamEvent::token(u"lo"_s),
                                  StreamEvent::done(u"Hello!"_s, u"Hello!"_s, std::nullopt, u"m-9"_s)};
        // With no text at all, closing the connection does not count as a finished answer.
        QTest::newRow("phases only: no done")
            << QList<QByteArray>{"data: {\"phase\":\"understanding\"}\n", "data: {\"phase\":\"responding\"}\n"}
            << QList<StreamEvent>{phase(u"understanding"_s), phase(u"responding"_s)};
        // The cuts fall inside a key, a value and the end marker, so a piece cannot be parsed by
        // itself; the unfinished line has to be kept until its line feed arrives.
        QTest::newRow("lines split across pieces")
            << QList<QByteArray>{"data: {\"tok", "en\":\"Hello\"}\n\ndata: {\"token\":\" wor", "ld\"}\n\ndata: [DO",
                                 "NE]\n\n"}
            << QList<StreamEvent>{StreamEvent::token(u"Hello"_s), StreamEvent::token(u" world"_s),
                                  StreamEvent::done(u"Hello world"_s, u"Hello world"_s)};
        // The letter é is the two bytes C3 A9. Decoding each piece separately would break it, so
        // bytes have to be joined before they are decoded.
        QTest::newRow("character split across pieces")
            << QList<QByteArray>{"data: {\"token\":\"caf\xc3", "\xa9\"}\n"}
            << QList<StreamEvent>{StreamEvent::token(u"café"_s), StreamEvent::done(u"café"_s, u"café"_s)};
        // A missing final line feed must not keep the answer from finishing with its text.
        QTest::newRow("last line without line feed")
            << QList<QByteArray>{token(u"a"_s), "data: [DONE]"}
            << QList<StreamEvent>{StreamEvent::token(u"a"_s), StreamEvent::done(u"a"_s, u"a"_s)};
    }
    void eventSequences()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(QList<StreamEvent>, expected);
        ManualClockGuard clock;
        TestBackend backend;
        backend.http().script("POST", kPath, streamOf(pieces));

        StreamRecorder<StreamEvent> recorder(open(backend));
        QVERIFY(recorder.waitEnded());
        // The text form is compared first because a mismatch then prints both sequences readably;
        // the next line compares the events themselves.
        QCOMPARE(describe(recorder.values()), describe(expected));
        QCOMPARE(recorder.values(), expected);
    }

    void requestCarriesTheHeadersInOrder()
    {
        TestBackend backend;
        backend.http().script("POST", kPath, streamOf({"data: [DONE]\n\n"}));
        StreamRecorder<StreamEvent> recorder(open(backend));
        QVERIFY(recorder.waitEnded());
        const auto requests = backend.http().requestsTo(kPath);
        QCOMPARE(requests.size(), 1);
        const auto &r = requests.first();
        QCOMPARE(r.header("content-type"), "application/json");
        QCOMPARE(r.header("authorization"), "Bearer token-1");
        QCOMPARE(r.header("accept"), "text/event-stream");
        QCOMPARE(r.header("cache-control"), "no-cache");
        // The fields go out in the order given to stream. A QJsonObject would sort its keys and
        // put message first.
        QCOMPARE(r.body, "{\"session_id\":\"s1\",\"message\":\"Hi\"}");
    }

    void nothingIsSentBeforeListening()
    {
        TestBackend backend;
        const auto stream = open(backend);
        // Gives a request that was sent too early the chance to reach the backend, so that the
        // check below means something.
        pumpIdle();
        QVERIFY(backend.http().requestsTo(kPath).isEmpty());
    }

    void rejectedStatusIsOneErrorEvent()
    {
        TestBackend backend;
        backend.http().script("POST", kPath, standin::Response::json(QJsonObject{{u"message"_s, u"no"_s}}, 401));
        StreamRecorder<StreamEvent> recorder(open(backend));
        QVERIFY(recorder.waitEnded());
        // The event takes its text from the status code, not from the message in the reply's body,
        // and it comes as a value, followed by a normal end.
        QCOMPARE(recorder.values(),
                 (QList<StreamEvent>{StreamEvent::error(u"HTTP 401"_s, u"Failed to connect to chat stream"_s)}));
    }

    void unreachableBackendIsAStreamError()
    {
        // Listening lets the system pick a free port; closing the server again leaves an address
        // where a connection is refused.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const auto origin = u"http://127.0.0.1:%1"_s.arg(probe.serverPort());
        probe.close();
        const ChatSSEClient client(origin, u"t"_s);
        StreamRecorder<StreamEvent> recorder(client.stream({}, kPath));
        QVERIFY(recorder.waitEnded());
        QCOMPARE(recorder.values().size(), 1);
        const auto &error = recorder.values().first().as<StreamErrorEvent>();
        QVERIFY2(error.message.startsWith(u"Stream error: SocketException: "_s), qPrintable(error.message));
    }

    void malformedUtf8IsAStreamError()
    {
        TestBackend backend;
        // One piece: the token before the bad bytes is not lost with them.
        backend.http().script("POST", kPath, streamOf({token(u"ok"_s) + "data: {\"token\":\"\xff\xfe\"}\n"}));
        // The bytes FF and FE occur in no valid UTF-8 text, so decoding has to fail here.
        StreamRecorder<StreamEvent> recorder(open(backend));
        QVERIFY(recorder.waitEnded());
        QCOMPARE(recorder.values().size(), 2);
        QCOMPARE(recorder.values()[0], StreamEvent::token(u"ok"_s));
        QVERIFY(recorder.values()[1].as<StreamErrorEvent>().message.startsWith(u"Stream error: FormatException: "_s));
    }

    // A line that never ends is cut off at the cap, not buffered for ever.
    void endlessLineEndsTheStream()
    {
        TestBackend backend;
        const QByteArray quarter(ChatSSEClient::kMaxLineLength / 4, 'x');
        // The prefix and four quarters already reach the cap, and the fifth goes past it. The
        // connection stays open and no line feed ever comes, so only the cap can end this stream
        // in time.
        backend.http().script(
            "POST", kPath, streamOf({token(u"ok"_s), "data: " + quarter, quarter, quarter, quarter, quarter}, 0, true));
        StreamRecorder<StreamEvent> recorder(open(backend));
        QVERIFY(recorder.waitEnded());
        QCOMPARE(recorder.values().size(), 2);
        QCOMPARE(recorder.values()[1].as<StreamErrorEvent>().message,
                 u"Stream error: FormatException: "_s + ChatSSEClient::kLineTooLongMessage);
    }

    // A backend that goes silent must not leave the answer open for ever.
    void silenceEndsTheStream_data()
    {
        QTest::addColumn<bool>("afterText");
        QTest::newRow("after a token") << true;
        QTest::newRow("before any answer") << false;
    }
    void silenceEndsTheStream()
    {
        QFETCH(bool, afterText);
        ManualClockGuard clock;
        TestBackend backend;
        if (afterText) {
            backend.http().script("POST", kPath, streamOf({token(u"Hel"_s)}, 0, true));
        } else {
            // Here not even a response header arrives, so the limit has to run from the request
            // and not just from the first data.
            standin::Response hang;
            hang.hang = true;
            backend.http().script("POST", kPath, hang);
        }
        StreamRecorder<StreamEvent> recorder(open(backend));
        // The clock may move only once the request is out and, in the first row, the token has
        // been received; otherwise the limit would not yet be running from the expected moment.
        QVERIFY(QTest::qWaitFor([&] { return !backend.http().requestsTo(kPath).isEmpty(); }, TOVANA_TEST_WAIT_MS));
        if (afterText)
            QVERIFY(recorder.waitCount(1));
        QTest::qWait(50);
        // Checks the exact limit: at 44,999 ms the stream must still be open, and one more
        // millisecond makes 45,000 and ends it.
        clock->advance(44'999);
        QVERIFY(!recorder.ended());
        clock->advance(1);
        QVERIFY(recorder.waitEnded(1000));
        const auto &last = recorder.values().last().as<StreamErrorEvent>();
        QCOMPARE(last.message, u"Stream error: TimeoutException: No data received for 45 seconds"_s);
        // Text received before the silence is kept, so that row has the token and the error, the
        // other only the error.
        QCOMPARE(recorder.values().size(), afterText ? 2 : 1);
    }

    void cancellingStopsTheEvents()
    {
        TestBackend backend;
        // The 150 ms gaps leave time to cancel after the first token, while the rest is still to
        // come.
        backend.http().script("POST", kPath, streamOf({token(u"a"_s), token(u"b"_s), "data: [DONE]\n\n"}, 150));
        StreamRecorder<StreamEvent> recorder(open(backend));
        QVERIFY(recorder.waitCount(1));
        recorder.cancel();
        pumpIdle();
        QCOMPARE(recorder.values(), (QList<StreamEvent>{StreamEvent::token(u"a"_s)}));
        // Cancelling is not an end: the recorder gets no end signal, so waiting for one after
        // cancel would time out.
        QVERIFY(!recorder.ended());
    }
};

QTEST_GUILESS_MAIN(TestChatSseClient)
#include "tst_chat_sse_client.moc"
