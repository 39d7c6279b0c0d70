/*
 * Feeds text pieces straight into a chat stream manager and checks the signals that come out:
 * shown text, thinking, speech chunks, completion and failure. A listener struct records each
 * signal, so a test can compare the whole sequence and not just the end state. Text arrives
 * through handleText, and handleDone or handleError ends the stream. Pauses between the last
 * speech chunks run on a manual clock, which the pacing tests step by hand. The last two tests
 * send real requests to a loopback backend through the signed-in and the guest service.
 */
#include "chat/chat_service.h"
#include "chat/chat_sse_manager.h"
#include "chat/public_chat_service.h"
#include "manual_clock.h"
#include "routes_chat.h"
#include "task_probe.h"
#include "test_backend.h"

#include "foundation/language_store.h"
#include "foundation/preferences.h"
#include "platform/connectivity.h"
#include "voice/chat_text_rendering_service.h"

#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

namespace {

// The lambdas capture this, so a Reports must outlive the manager it listens to. The tests declare
// it first, which makes it the last to be destroyed.
struct Reports
{
    QStringList updates;
    QStringList thinking;
    QStringList chunks;
    QStringList errors;
    QList<QJsonObject> phases;
    // A counter and not a flag, so that a second completion would show up as 2.
    int completions = 0;
    QString full, response, thought;

    void listen(ChatSSEManager *manager)
    {
        // The manager is also the context object, so the connections end with it.
        QObject::connect(manager, &ChatSSEManager::completed, manager,
                         [this](const QString &f, const QString &r, const QString &t) {
                             ++completions;
                             full = f;
                             response = r;
                             thought = t;
                         });
        QObject::connect(manager, &ChatSSEManager::failed, manager,
                         [this](const StreamError &e) { errors.append(e.text()); });
        QObject::connect(manager, &ChatSSEManager::phaseReceived, manager,
                         [this](const QJsonObject &p) { phases.append(p); });
        QObject::connect(manager, &ChatSSEManager::textChunkReady, manager,
                         [this](const QString &c) { chunks.append(c); });
        QObject::connect(manager, &ChatSSEManager::textUpdated, manager,
                         [this](const QString &u) { updates.append(u); });
        QObject::connect(manager, &ChatSSEManager::thinkingUpdated, manager,
                         [this](const QString &t) { thinking.append(t); });
    }

    // A manager made the way the chat screen makes one, heard by these reports.
    std::shared_ptr<ChatSSEManager> managed()
    {
        auto manager = ChatSSEManager::create();
        // Connected before the manager is handed to a service, so signals sent early in the
        // request are recorded too.
        listen(manager.get());
        return manager;
    }
};

// Sentences long enough that the splitter keeps each one on its own.
QString sentences(int count, int from = 1)
{
    // The second argument is the first number, not the last: sentences(2, 5) gives sentences 5 and
    // 6, with one space between them and none at the end.
    QStringList out;
    for (int i = from; i < from + count; ++i)
        out.append(u"Sentence number %1 talks about the garden in the evening light."_s.arg(i));
    return out.join(u' ');
}

} // namespace

class TestChatSseManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void textAndThinkingSplit_data()
    {
        QTest::addColumn<QStringList>("pieces");
        QTest::addColumn<QString>("response");
        QTest::addColumn<QStringList>("thinkingReports");
        QTest::addColumn<QStringList>("updates");

        // The line break changes neither the answer nor the number of updates: two pieces, one
        // update.
        QTest::newRow("lone line break dropped")
            << QStringList{u"Hi"_s, u"\n"_s} << u"Hi"_s << QStringList{} << QStringList{u"Hi"_s};
        // The key in quotes discards its whole piece, including the words " and text" behind the
        // braces. The bare word sentiment in the next piece is kept, so the quotes decide.
        QTest::newRow("quoted metadata key drops the piece")
            << QStringList{u"Hi "_s, u"{\"sentiment\": 0.4} and text"_s, u"sentiment is fine"_s}
            << u"Hi sentiment is fine"_s << QStringList{} << QStringList{u"Hi "_s, u"Hi sentiment is fine"_s};
        QTest::newRow("whole block in one piece") << QStringList{u"<think>abc</think>Hello"_s} << u"Hello"_s
                                                  << QStringList{u"abc"_s} << QStringList{u"Hello"_s};
        // Each piece gives an update, empty until text follows the block. The thought is reported
        // twice with the same words, so a report replaces the earlier one and must not be appended
        // to it.
        QTest::newRow("block over three pieces")
            << QStringList{u"<think>"_s, u"abc"_s, u"</think>Hi"_s} << u"Hi"_s << QStringList{u"abc"_s, u"abc"_s}
            << QStringList{QString(), QString(), u"Hi"_s};
        // Both spaces around the block stay: "Ok " and " done" join to "Ok  done" with two spaces.
        // Thinking reports are cumulative, "plan" and then "plan more".
        QTest::newRow("long tag form, text before the tag")
            << QStringList{u"Ok <thinking>plan"_s, u" more</thinking> done"_s} << u"Ok  done"_s
            << QStringList{u"plan"_s, u"plan more"_s} << QStringList{u"Ok "_s, u"Ok  done"_s};
        // Tags are matched within one piece only. Even though the joined text reads <think>, it
        // stays in the answer and no thinking is reported.
        QTest::newRow("tag split over two pieces is text") << QStringList{u"a<thi"_s, u"nk>b"_s} << u"a<think>b"_s
                                                           << QStringList{} << QStringList{u"a<thi"_s, u"a<think>b"_s};
    }

    void textAndThinkingSplit()
    {
        QFETCH(QStringList, pieces);
        QFETCH(QString, response);
        QFETCH(QStringList, thinkingReports);
        QFETCH(QStringList, updates);
        Reports r;
        ChatSSEManager manager;
        r.listen(&manager);
        // One call for each piece, because where the text is cut decides how tags and metadata are
        // handled.
        for (const auto &p : pieces)
            manager.handleText(p);
        QCOMPARE(manager.responseText(), response);
        QCOMPARE(r.thinking, thinkingReports);
        QCOMPARE(r.updates, updates);
    }

    void firstChunkWaitsForEnoughText()
    {
        Reports r;
        ChatSSEManager manager;
        r.listen(&manager);
        manager.handleText(sentences(1));
        QVERIFY(r.chunks.isEmpty()); // one short sentence: wait
        // The leading space makes the buffered text equal to sentences(2), which then goes out as
        // one chunk.
        manager.handleText(u" "_s + sentences(1, 2));
        QCOMPARE(r.chunks, QStringList{sentences(2)});
        // After the first chunk, further text stays unspoken until the stream ends, however many
        // sentences it holds.
        manager.handleText(u" "_s + sentences(1, 3));
        QCOMPARE(r.chunks.size(), 1);
    }

    void longFirstSentenceGoesAlone()
    {
        Reports r;
        ChatSSEManager manager;
        r.listen(&manager);
        const auto first = u"This opening sentence deliberately runs on for quite a while so that it easily "
                           u"holds twenty five words and well over eighty characters in total length today."_s;
        QVERIFY(first.size() >= 80);
        // The start of a next sentence follows, and the chunk must stop before it: "And" is not
        // spoken yet.
        manager.handleText(first + u" And"_s);
        QCOMPARE(r.chunks, QStringList{first});
    }

    // The first chunk went out while the second sentence was incomplete; the
    // words that completed it are spoken with the rest.
    void restStartsWhereFirstChunkEnded()
    {
        ManualClockGuard clock;
        Reports r;
        ChatSSEManager manager;
        r.listen(&manager);
        const auto partial = u"We should probably take a much longer walk together"_s;
        // One full sentence of 11 words plus 9 words without a full stop is enough for a first
        // chunk, so the chunk ends in mid-sentence.
        manager.handleText(sentences(1) + u" "_s + partial);
        QCOMPARE(r.chunks, QStringList{sentences(1) + u" "_s + partial});
        manager.handleText(u" this evening before dinner. "_s + sentences(2, 5));
        manager.handleDone();
        clock->advance(100);
        QCOMPARE(r.completions, 1);
        // Joining all chunks checks what is spoken in total, without fixing how the rest is
        // divided.
        const auto spoken = r.chunks.join(u' ');
        QVERIFY2(spoken.contains(u"this evening before dinner."_s), qPrintable(spoken));
        QVERIFY(spoken.endsWith(sentences(2, 5)));
    }

    void shortAnswerIsOneChunkAtCompletion()
    {
        Reports r;
        ChatSSEManager manager;
        r.listen(&manager);
        manager.handleText(u"**Sure** thing."_s);
        QVERIFY(r.chunks.isEmpty());
        // Nothing was spoken before, so the whole answer goes out here and completion follows in
        // the same call, with no pause to wait for.
        manager.handleDone();
        QCOMPARE(r.chunks, QStringList{u"Sure thing."_s});
        QCOMPARE(r.completions, 1);
        // Only the spoken chunk loses its markdown; the reported response keeps the asterisks for
        // display.
        QCOMPARE(r.response, u"**Sure** thing."_s);
    }

    void completionPacesChunksInVirtualTime()
    {
        ManualClockGuard clock;
        Reports r;
        ChatSSEManager manager;
        r.listen(&manager);
        manager.handleText(u"<think>hmm</think>"_s + sentences(2));
        QCOMPARE(r.chunks.size(), 1);
        // Sentences 3 to 12 wait for the end. They make two chunks: one goes out inside
        // handleDone, one after the first step of 10, and completion comes with the second step.
        manager.handleText(u" "_s + sentences(10, 3));
        manager.handleDone();
        QCOMPARE(r.chunks.size(), 2); // the first of the list goes at once
        QCOMPARE(r.completions, 0);
        clock->advance(10);
        QCOMPARE(r.chunks.size(), 3);
        clock->advance(10);
        QCOMPARE(r.completions, 1);
        QCOMPARE(r.thought, u"hmm"_s);
        // The full text keeps the thinking block with its tags, while the thought is reported
        // without them.
        QVERIFY(r.full.startsWith(u"<think>hmm</think>"_s));
    }

    void closeStopsAPausingCompletion()
    {
        ManualClockGuard clock;
        Reports r;
        ChatSSEManager manager;
        r.listen(&manager);
        manager.handleText(sentences(2) + u" "_s + sentences(10, 3));
        manager.handleDone();
        // Called while chunks are still waiting. Advancing far past the pauses shows that the
        // pending completion is dropped, not just delayed.
        manager.close();
        clock->advance(1000);
        QCOMPARE(r.completions, 0);
    }

    void exponentialChunks()
    {
        const auto chunks = ChatSSEManager::splitIntoExponentialChunks(sentences(60));
        QList<int> sizes;
        // Each sentence has exactly one full stop, so counting them gives the sentences in a
        // chunk.
        for (const auto &c : chunks)
            sizes.append(int(c.count(u'.')));
        // After 1 and 4 each chunk triples: 12, then 36. That makes 53, so the last chunk takes
        // the 7 that are left of 60. The join below proves that none is lost or repeated.
        QCOMPARE(sizes, (QList<int>{1, 4, 12, 36, 7}));
        QCOMPARE(chunks.join(u' '), sentences(60));
    }

    void markdownStripping_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // A link keeps its label and loses its address, which would be no use read aloud.
        QTest::newRow("emphasis, code, link")
            << u"A **bold** and `code` and [the link](http://x.y) ok"_s << u"A bold and code and the link ok"_s;
        QTest::newRow("triple and underscores") << u"***all*** __two__ _one_"_s << u"all two one"_s;
        // Line markers go and line breaks turn into single spaces.
        QTest::newRow("line markers") << u"# Title\n- item one\n2. item two\n> quoted"_s
                                      << u"Title item one item two quoted"_s;
    }

    void markdownStripping()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(ChatSSEManager::stripMarkdownForTTS(input), expected);
    }

    void failureSpeaksWhatArrivedThenReports()
    {
        Reports r;
        ChatSSEManager manager;
        r.listen(&manager);
        // Too short for a first chunk, so the error itself must flush it, stripped of markdown.
        manager.handleText(u"Partial *answer*"_s);
        manager.handleError({StreamError::Code::Silence});
        QCOMPARE(r.chunks, QStringList{u"Partial answer"_s});
        QCOMPARE(r.errors, QStringList{u"Stream timeout: No data received for 45 seconds"_s});
        QCOMPARE(r.completions, 0);
    }

    void streamCompletePieceEndsTheAnswer()
    {
        Reports r;
        ChatSSEManager manager;
        r.listen(&manager);
        manager.handleText(u"Done."_s);
        // As a piece of its own this text is an end marker: it completes the answer without
        // handleDone and is not added to the response.
        manager.handleText(u"Stream complete"_s);
        QCOMPARE(r.completions, 1);
        QCOMPARE(r.response, u"Done."_s);
    }

    // The whole road over loopback: request, stand-in answer, manager reports.
    void signedInStreamEndToEnd()
    {
        FreshStores stores;
        TestBackend backend;
        backend->area<standin::ChatArea>()->eventPauseMs = 0;
        auto connectivity = std::make_shared<FakeConnectivity>();
        // Shared by the whole process, so it is set before the request and cleared at the end.
        Connectivity::setInstance(connectivity);
        LanguageStore::setLanguage(u"es"_s);

        Reports r;
        ChatService service;
        TaskProbe<std::shared_ptr<ChatSSEManager>> start(service.talkToTovanaStreaming(
            u"s-1"_s, backend->demoToken(), backend->demo().userId, u"hello"_s, u"text"_s, std::nullopt, r.managed()));
        QVERIFY(start.wait());
        auto manager = start.result();
        // The start finishes before the answer does, so this runs the event loop until completion
        // is reported.
        QTRY_COMPARE(r.completions, 1);
        QVERIFY(r.errors.isEmpty());
        QCOMPARE(r.response, u"Hello! It's good to hear from you. How has your day been so far?"_s);
        QVERIFY(r.thought.contains(u"answer warmly"_s));
        QCOMPARE(r.phases.size(), 4);

        const auto request = backend.http().requestsTo(u"/talkToTovana/stream/v3"_s).first();
        QVERIFY(request.header("authorization").startsWith("Bearer "));
        QCOMPARE(request.header("accept"), QByteArray("text/event-stream"));
        QCOMPARE(request.header("content-type"), QByteArray("application/json"));
        // Compared as raw bytes because parsed JSON would hide the order of the keys.
        QVERIFY(request.body.startsWith("{\"session_id\":\"s-1\",\"message\":\"hello\",\"user_id\":"));
        const auto body = request.jsonBody();
        QCOMPARE(body.value(u"language"_s).toString(), u"es"_s);
        QCOMPARE(body.value(u"stream"_s).toBool(), true);
        // With no picture the key is left out, not sent as null.
        QVERIFY(!body.contains(u"image"_s));
        QVERIFY(QDateTime::fromString(body.value(u"timestamp"_s).toString(), Qt::ISODateWithMs).isValid());

        LanguageStore::setLanguage(QString());
        Connectivity::setInstance(nullptr);
    }

    void guestStreamAndRejectedStart()
    {
        FreshStores stores;
        TestBackend backend;
        backend->area<standin::ChatArea>()->eventPauseMs = 0;
        auto connectivity = std::make_shared<FakeConnectivity>();
        Connectivity::setInstance(connectivity);

        Reports r;
        PublicChatService service;
        TaskProbe<std::shared_ptr<ChatSSEManager>> start(
            service.talkToTovanaPublicStreaming(u"g-1"_s, u"I can't sleep"_s, r.managed()));
        QVERIFY(start.wait());
        QTRY_COMPARE(r.completions, 1);
        QVERIFY(r.response.startsWith(u"Sleep often follows"_s));
        const auto request = backend.http().requestsTo(u"/talkToTovanaPublic/stream"_s).first();
        // A guest request carries no bearer token, and its body says sessionId where the signed-in
        // one says session_id.
        QVERIFY(request.header("authorization").isEmpty());
        QVERIFY(request.body.startsWith("{\"sessionId\":\"g-1\",\"message\":"));

        // A listener that only records still fails the send: a refused start
        // needs no exception from it.
        backend.http().script("POST", u"/talkToTovanaPublic/stream"_s, standin::Response::error(503, u"busy"_s));
        // A fresh recorder keeps this error apart from the first request's reports.
        Reports quiet;
        TaskProbe<std::shared_ptr<ChatSSEManager>> quietStart(
            service.talkToTovanaPublicStreaming(u"g-1"_s, u"once more"_s, quiet.managed()));
        QVERIFY(quietStart.wait());
        // The failure arrives twice: the signal carries the short text, and the task fails with
        // the same text behind two prefixes.
        QCOMPARE(quiet.errors, QStringList{u"Exception: Failed to connect: 503"_s});
        QVERIFY(quietStart.failedWith<ApiServiceError>());
        QCOMPARE(quietStart.errorText(),
                 u"An unexpected error occurred: Streaming failed: Exception: Failed to connect: 503"_s);

        // Lets the event loop handle what is still queued while the connectivity object is in
        // place.
        QTest::qWait(50);
        Connectivity::setInstance(nullptr);
    }
};

QTEST_GUILESS_MAIN(TestChatSseManager)
#include "tst_chat_sse_manager.moc"
