/*
 * Follows chat data from JSON text through the records to the domain objects, and then through the
 * data sources and repositories against a local HTTP backend. A data source turns an answer into
 * records or throws; the repository above it turns either outcome into a Result, so the expected
 * messages carry a prefix from each layer. The backend answers from its own routes unless a test
 * scripts a reply first, and it keeps the requests so that their headers, query and body can be
 * checked. Tests that compare times hold a ManualClockGuard, because the mapping falls back to the
 * clock.
 */
#include "manual_clock.h"
#include "stream_recorder.h"
#include "task_probe.h"
#include "test_backend.h"

#include "data/chat_remote_data_source.h"
#include "data/chat_repository_impl.h"
#include "data/message_dto.h"
#include "data/session_dto.h"
#include "data/session_repository_impl.h"

#include "foundation/network_failure.h"

#include "routes_chat.h"
#include "routes_chat_package.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace tovana;
using namespace tovana::chatpackage;
using namespace tovana::test;
using namespace Qt::StringLiterals;

namespace {

const qint64 kNowMs = 1'767'225'600'000; // the manual clock's start

// Text that does not parse gives an empty object and no error, so a slip in a literal shows up
// only as missing keys in the record.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

} // namespace

class TestDataLayer : public QObject
{
    Q_OBJECT

    // The person the stand-in's demo token names, with a live token.
    QString _token;

private Q_SLOTS:
    void messageMapping_data()
    {
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("fromUser");
        QTest::addColumn<QString>("content");
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<int>("status"); // -1: none

        // The timestamp is in seconds with a fraction: 1700000000.5 becomes 1700000000500 ms. For
        // the exact sender "user" the content comes from message_text, and response_text is
        // ignored.
        QTest::newRow("person") << QByteArray(R"({"message_id":"m1","sender":"user","message_text":"Hi",
                                              "response_text":"ignored","timestamp":1700000000.5,"status":"SUCCESS"})")
                                << u"m1"_s << true << u"Hi"_s << qint64(1'700'000'000'500)
                                << int(MessageStatus::Completed);
        // The sender is compared with case, so "User" is not the person and the content comes from
        // response_text. With no message_id the id falls back to assistant_message_id, and the
        // status text "False" maps to Failed.
        QTest::newRow("capitalised sender is the assistant")
            << QByteArray(R"({"assistant_message_id":"a1","sender":"User","message_text":"Hi","response_text":"Hello",
                          "timestamp":1700000000,"status":"False"})")
            << u"a1"_s << false << u"Hello"_s << qint64(1'700'000'000'000) << int(MessageStatus::Failed);
        // Nothing here is an error: the id and content become empty, the time is taken from the
        // clock, and a status that is not known is left unset instead of being mapped to some
        // default.
        QTest::newRow("no ids, no time, unknown status")
            << QByteArray(R"({"sender":null,"status":"pending"})") << u""_s << false << u""_s << kNowMs << -1;
        // 1.0019 s is 1001.9 ms and is cut to 1001, where rounding would give 1002. When both ids
        // are present, message_id wins.
        QTest::newRow("processing, fraction truncated")
            << QByteArray(R"({"message_id":"m2","assistant_message_id":"a2","timestamp":1.0019,"status":"processing"})")
            << u"m2"_s << false << u""_s << qint64(1001) << int(MessageStatus::Streaming);
    }
    void messageMapping()
    {
        QFETCH(QByteArray, item);
        QFETCH(QString, id);
        QFETCH(bool, fromUser);
        QFETCH(QString, content);
        QFETCH(qint64, ms);
        QFETCH(int, status);
        ManualClockGuard clock;
        const auto message = MessageDTO::fromJson(QJsonDocument::fromJson(item).object()).toDomain();
        QCOMPARE(message.id, id);
        QCOMPARE(message.sender == MessageSender::User, fromUser);
        QCOMPARE(message.content, content);
        QCOMPARE(message.timestamp.toMSecsSinceEpoch(), ms);
        QCOMPARE(message.status.has_value(), status >= 0);
        // The row's -1 means no status, and the optional must not be dereferenced then.
        if (status >= 0)
            QCOMPARE(int(*message.status), status);
        // The field is optional, but the mapping sets it to false and does not leave it empty. A
        // comparison with a plain false states that difference.
        QCOMPARE(message.isSaved, std::optional<bool>(false));
        QVERIFY(!message.agentPhases);
    }

    void recordsRejectValuesOfTheWrongType()
    {
        QVERIFY_THROWS_EXCEPTION(FormatException, MessageDTO::fromJson(json(R"({"message_id": 5})")));
        QVERIFY_THROWS_EXCEPTION(FormatException, SessionDTO::fromJson(json(R"({"is_active": "yes"})")));
        MessageDTO huge;
        // A valid double, yet 1e300 seconds in milliseconds is far beyond the range of a 64-bit
        // integer, so the conversion must throw before it casts.
        huge.timestamp = 1e300;
        QVERIFY_THROWS_EXCEPTION(FormatException, huge.toDomain());
    }

    // The output is compared as text because the order of keys counts. A QJsonObject sorts its
    // keys and would put created_at first. Absent fields are written as null so that the set of
    // keys stays the same.
    void recordsWriteEveryKeyInOrder()
    {
        const auto dto = SessionDTO::fromJson(json(R"({"session_id":"s1","is_active":false})"));
        QCOMPARE(dto.toJson(), R"({"session_id":"s1","user_id":null,"created_at":null,"ended_at":null,)"
                               R"("greeting":null,"is_active":false})");
        // An integer in the JSON is accepted where the record holds a double.
        const auto message = MessageDTO::fromJson(json(R"({"timestamp":12,"sender":"user"})"));
        QCOMPARE(message.timestamp, std::optional<double>(12.0));
        QVERIFY(message.toJson().startsWith(R"({"message_id":null,"assistant_message_id":null,"session_id":null,)"));
        // Reading the written text back must give an equal record, which means that a null in the
        // JSON reads as an absent field.
        QCOMPARE(MessageDTO::fromJson(QJsonDocument::fromJson(message.toJson()).object()), message);
    }

    void sessionMapping()
    {
        ManualClockGuard clock;
        // A date that cannot be read is replaced by the clock's time and does not fail the
        // mapping. A session without is_active counts as active, and a missing end stays absent.
        const auto plain = SessionDTO::fromJson(json(R"({"created_at":"yesterday"})")).toDomain();
        QCOMPARE(plain.id, u""_s);
        QVERIFY(plain.isActive);
        QCOMPARE(plain.createdAt.toMSecsSinceEpoch(), kNowMs);
        QVERIFY(!plain.endedAt);

        const auto full = SessionDTO::fromJson(json(R"({"session_id":"s1","user_id":"u1",
            "created_at":"2026-01-02T03:04:05.123456Z","ended_at":"2026-01-02 04:00:00Z","greeting":"Hi",
            "is_active":false})"))
                              .toDomain();
        // The six fraction digits .123456 are cut to 123 ms, which is all that QTime can hold.
        QCOMPARE(full.createdAt, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 123), Qt::UTC));
        // The end time was written with a space in place of the T, and both forms are read as UTC
        // because of the Z.
        QCOMPARE(*full.endedAt, QDateTime(QDate(2026, 1, 2), QTime(4, 0), Qt::UTC));
        QCOMPARE(full.greeting, std::optional<QString>(u"Hi"_s));
        QVERIFY(!full.isActive);
    }

    void createDailySessionAgainstTheStandIn()
    {
        TestBackend backend;
        const auto token = backend->demoToken();
        // The source gets a function that returns the token, not the token itself, so it can ask
        // for it when it sends; tokenIsReadForEveryRequest() depends on that.
        auto remote = std::make_shared<SessionRemoteDataSourceImpl>(backend->origin(), [token] { return token; });
        SessionRepositoryImpl repository(remote);

        TaskProbe<core::Result<Session>> created(repository.createDailySession(backend->demo().userId));
        QVERIFY(created.wait());
        const auto result = created.result();
        QVERIFY2(result.isSuccess(), qPrintable(result.toString()));
        QVERIFY(!result.data().id.isEmpty());
        QCOMPARE(result.data().userId, backend->demo().userId);
        const auto request = backend.http().requestsTo(u"/createDailySession"_s).first();
        // Compared byte for byte: user_id is the only key, and there is no white space.
        QCOMPARE(request.body, "{\"user_id\":\"" + backend->demo().userId.toUtf8() + "\"}");
        QCOMPARE(request.header("authorization"), "Bearer " + token.toUtf8());
        QCOMPARE(request.header("content-type"), "application/json");

        // Scripted after the first call has finished, so that call got the route's own answer and
        // the next one gets the 500.
        backend.http().script("POST", u"/createDailySession"_s, standin::Response::error(500, u"boom"_s));
        TaskProbe<core::Result<Session>> failed(repository.createDailySession(backend->demo().userId));
        QVERIFY(failed.wait());
        // The inner text comes from the exception thrown by the data source, and the repository
        // puts its own prefix in front, which is why the phrase appears twice.
        QCOMPARE(failed.result().error().message(),
                 u"Failed to create daily session: Exception: Failed to create daily session: 500"_s);
        QVERIFY(failed.result().error().is<core::NetworkFailure>());
        // The status is found only in the message text. The failure's own field stays empty, so
        // code that wants to branch on 500 cannot use it.
        QVERIFY(!failed.result().error().as<core::NetworkFailure>().statusCode);
    }

    void historyAgainstTheStandIn_data()
    {
        QTest::addColumn<standin::Response>("reply");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("failure");
        // A null list and a missing one both mean an empty history and succeed. An empty failure
        // column marks the rows that expect success.
        QTest::newRow("items null") << standin::Response::json(QJsonObject{{u"items"_s, QJsonValue()}}) << 0
                                    << QString();
        QTest::newRow("no items") << standin::Response::json(QJsonObject{}) << 0 << QString();
        QTest::newRow("status 404") << standin::Response::error(404, u"gone"_s) << 0
                                    << u"Failed to get chat history: Exception: Failed to get chat history: 404"_s;
        // One entry with a numeric sender fails the whole history; entries are not skipped.
        QTest::newRow("item of the wrong type")
            << standin::Response::json(QJsonObject{{u"items"_s, QJsonArray{QJsonObject{{u"sender"_s, 1}}}}}) << 0
            << u"Failed to get chat history: FormatException: \"sender\" is not a text"_s;
        // Stops after the exception's name, because what follows depends on the JSON parser's
        // wording. The test compares only the beginning of the message for this reason.
        QTest::newRow("not JSON") << standin::Response::text("<html>") << 0
                                  << u"Failed to get chat history: FormatException: "_s;
    }
    void historyAgainstTheStandIn()
    {
        QFETCH(standin::Response, reply);
        QFETCH(int, count);
        QFETCH(QString, failure);
        TestBackend backend;
        backend.http().script("GET", u"/getChatHistory"_s, reply);
        auto remote = std::make_shared<ChatRemoteDataSourceImpl>(backend->origin(), [] { return u"t"_s; });
        ChatRepositoryImpl repository(remote);
        // The space and the & must be escaped in the query. Unescaped, the & would start a new
        // parameter and the backend would see the id as "s 1" without the rest.
        TaskProbe<core::Result<QList<Message>>> probe(repository.getChatHistory(u"s 1&x"_s));
        QVERIFY(probe.wait());
        const auto result = probe.result();
        if (failure.isEmpty()) {
            QVERIFY2(result.isSuccess(), qPrintable(result.toString()));
            QCOMPARE(result.data().size(), count);
        } else {
            QVERIFY(result.isFailure());
            QVERIFY2(result.error().message().startsWith(failure), qPrintable(result.error().message()));
        }
        // The request is recorded whatever the reply was, so this check holds for the failing rows
        // too.
        const auto request = backend.http().requestsTo(u"/getChatHistory"_s).first();
        QCOMPARE(request.query.queryItemValue(u"session_id"_s, QUrl::FullyDecoded), u"s 1&x"_s);
    }

    void historyKeepsTheBackendOrder()
    {
        TestBackend backend;
        auto *area = backend->area<standin::ChatPackageArea>();
        QVERIFY(area);
        // A stored session is its owner's user id together with the entries. The owner is what the
        // backend compares with the token's person further down.
        area->history.insert(
            u"s1"_s,
            {backend->demo().userId,
             QJsonArray{QJsonObject{{u"message_id"_s, u"1"_s}, {u"sender"_s, u"user"_s}, {u"message_text"_s, u"Hi"_s}},
                        QJsonObject{{u"assistant_message_id"_s, u"2"_s},
                                    {u"sender"_s, u"assistant"_s},
                                    {u"response_text"_s, u"Hello"_s},
                                    {u"thinking_text"_s, u"greet"_s}}}});
        const auto token = backend->demoToken();
        ChatRepositoryImpl repository(
            std::make_shared<ChatRemoteDataSourceImpl>(backend->origin(), [token] { return token; }));
        TaskProbe<core::Result<QList<Message>>> probe(repository.getChatHistory(u"s1"_s));
        QVERIFY(probe.wait());
        const auto messages = probe.result().data();
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages[0].content, u"Hi"_s);
        QCOMPARE(messages[1].content, u"Hello"_s);
        QCOMPARE(messages[1].thinkingContent, std::optional<QString>(u"greet"_s));

        // Someone else's session stays closed.
        const auto stranger = backend->tokens().issue(u"someone-else"_s, u"x@y.z"_s, 3600);
        // The token is issued by the same backend and is still live, so the refusal below is about
        // who owns the session and not about a bad token.
        ChatRepositoryImpl other(
            std::make_shared<ChatRemoteDataSourceImpl>(backend->origin(), [stranger] { return stranger; }));
        TaskProbe<core::Result<QList<Message>>> refused(other.getChatHistory(u"s1"_s));
        QVERIFY(refused.wait());
        // The 403 arrives as a failure, not as an empty history, so a caller can tell a refused
        // session from one without messages.
        QCOMPARE(refused.result().error().message(),
                 u"Failed to get chat history: Exception: Failed to get chat history: 403"_s);
    }

    void tokenIsReadForEveryRequest()
    {
        TestBackend backend;
        QString token = u"first"_s;
        // Captured by reference, unlike in the other tests, so that changing the variable later
        // changes what the source reads.
        ChatRemoteDataSourceImpl remote(backend->origin(), [&token] { return token; });
        backend.http().script("GET", u"/getChatHistory"_s, standin::Response::json(QJsonObject{}), 2);
        // Calls the data source directly, without a repository, so the probe holds the plain
        // records and not a Result.
        TaskProbe<QList<MessageDTO>> one(remote.getChatHistory(u"s"_s));
        QVERIFY(one.wait());
        // The first request has to be finished before the token changes, otherwise it might
        // already carry the second one.
        token = u"second"_s;
        TaskProbe<QList<MessageDTO>> two(remote.getChatHistory(u"s"_s));
        QVERIFY(two.wait());
        const auto requests = backend.http().requestsTo(u"/getChatHistory"_s);
        QCOMPARE(requests[0].header("authorization"), "Bearer first");
        QCOMPARE(requests[1].header("authorization"), "Bearer second");
    }

    void streamingRequestAndResults()
    {
        // Holds the time still, so the timestamp in the request body can be predicted.
        ManualClockGuard clock;
        TestBackend backend;
        // Removes the backend's pause between events, so the wait for the end of the stream is not
        // drawn out by it.
        backend->area<standin::ChatArea>()->eventPauseMs = 0;
        const auto token = backend->demoToken();
        const auto userId = backend->demo().userId;
        ChatRepositoryImpl repository(
            std::make_shared<ChatRemoteDataSourceImpl>(backend->origin(), [token] { return token; }));

        StreamRecorder<core::Result<StreamEvent>> recorder(
            repository.sendMessageStreaming(u"hello"_s, u"s1"_s, userId));
        QVERIFY(recorder.waitEnded());
        const auto &results = recorder.values();
        QVERIFY(!results.isEmpty());
        for (const auto &r : results)
            QVERIFY(r.isSuccess());
        // The closing event must be the last one and carries the collected answer and thinking
        // text. Asking for this type also checks that nothing follows it.
        const auto done = results.last().data().as<StreamDoneEvent>();
        QVERIFY(done.responseText.startsWith(u"Hello!"_s));
        QVERIFY(done.thinkingText && !done.thinkingText->isEmpty());

        const auto request = backend.http().requestsTo(u"/talkToTovana/stream/v2"_s).first();
        // This is local time written without an offset, so the expected text depends on the
        // machine's time zone and is computed here and not written out.
        const auto expectedTime = QDateTime::fromMSecsSinceEpoch(kNowMs).toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s);
        // The comparison covers the order of the keys as well as their values. Both values are
        // filled in by one arg() call, so a percent sign inside the first cannot be taken for the
        // second's place.
        QCOMPARE(request.body, (u"{\"session_id\":\"s1\",\"message\":\"hello\",\"user_id\":\"%1\",\"language\":\"en\","
                                u"\"communication_mode\":\"text\",\"timestamp\":\"%2\",\"stream\":true}"_s)
                                   .arg(userId, expectedTime)
                                   .toUtf8());
        QCOMPARE(request.header("authorization"), "Bearer " + token.toUtf8());
        QCOMPARE(request.header("accept"), "text/event-stream");

        backend.http().script("POST", u"/talkToTovana/stream/v2"_s, standin::Response::error(503, u"busy"_s));
        StreamRecorder<core::Result<StreamEvent>> rejected(repository.sendMessageStreaming(u"x"_s, u"s1"_s, userId));
        QVERIFY(rejected.waitEnded());
        // An HTTP error is not a failed Result here: it arrives as a successful one that holds an
        // error event. Listeners therefore have to look for errors in both places.
        QCOMPARE(rejected.values().size(), 1);
        QCOMPARE(rejected.values().first().data(),
                 StreamEvent::error(u"HTTP 503"_s, u"Failed to connect to chat stream"_s));
    }

    // An exception that escapes the data source's stream becomes one failure.
    void escapingStreamErrorBecomesAFailure()
    {
        class Raising : public ChatRemoteDataSource
        {
        public:
            QCoro::Task<QList<MessageDTO>> getChatHistory(QString) override { co_return QList<MessageDTO>{}; }
            core::EventStream<StreamEvent> sendMessageStreaming(QString, QString, QString) override
            {
                using S = core::EventStream<StreamEvent>;
                // Emits everything while listen() is still running, and returns an empty function
                // since there is nothing to cancel.
                return S([](S::Sink sink) -> std::function<void()> {
                    sink.add(StreamEvent::token(u"a"_s));
                    sink.addError(std::make_exception_ptr(SocketException(u"reset"_s)));
                    // Sent after the error to show that the repository ends its stream there: this
                    // token and the close() must add nothing to the two results.
                    sink.add(StreamEvent::token(u"b"_s));
                    sink.close();
                    return {};
                });
            }
        };
        ChatRepositoryImpl repository(std::make_shared<Raising>());
        StreamRecorder<core::Result<StreamEvent>> recorder(repository.sendMessageStreaming(u"m"_s, u"s"_s, u"u"_s));
        // Asks ended() without waiting, as the source has already run to its end while the
        // recorder was being set up.
        QVERIFY(recorder.ended());
        QCOMPARE(recorder.values().size(), 2);
        QCOMPARE(recorder.values()[0].data(), StreamEvent::token(u"a"_s));
        QCOMPARE(recorder.values()[1].error().message(), u"Stream error: SocketException: reset"_s);
    }
};

QTEST_GUILESS_MAIN(TestDataLayer)
#include "tst_data_layer.moc"
