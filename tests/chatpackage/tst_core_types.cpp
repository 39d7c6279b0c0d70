/*
 * Checks the chat package's value types, its event stream and the use case that sends a message,
 * with no network involved. Results, failures and stream events are built through their factories
 * and taken apart again by passing handlers to when() or map(), so a test sees which handler ran
 * and with what. The stream tests read what arrived as soon as listen() returns, so they depend on
 * events being delivered inside the call and not from an event loop. The last test places a
 * counting repository behind the use case to show what gets through to it.
 */
#include "core/event_stream.h"
#include "core/result.h"
#include "domain/message.h"
#include "domain/send_message_streaming.h"
#include "domain/session.h"
#include "domain/stream_event.h"

#include <QSet>
#include <QTest>

using namespace tovana;
using namespace tovana::chatpackage;
using namespace Qt::StringLiterals;

namespace {

// The timestamp is a constant and not the current time, so two calls give equal messages;
// valueSemantics() depends on that. Fields not set here, such as isSaved and thinkingContent, keep
// their defaults until a test changes them.
Message sampleMessage()
{
    Message m;
    m.id = u"m1"_s;
    m.sessionId = u"s1"_s;
    m.content = u"Hello"_s;
    m.sender = MessageSender::Assistant;
    m.timestamp = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    m.status = MessageStatus::Completed;
    return m;
}

// Counts the calls that reach it; answers every stream with nothing.
class CountingRepository : public ChatRepository
{
public:
    int streams = 0;
    // Holds the text as the use case passes it on, which is how the last test sees that it was
    // trimmed.
    QString lastMessage;
    QCoro::Task<core::Result<QList<Message>>> getChatHistory(QString) override
    {
        co_return core::Result<QList<Message>>::success({});
    }
    core::EventStream<core::Result<StreamEvent>> sendMessageStreaming(QString message, QString, QString) override
    {
        ++streams;
        lastMessage = message;
        return core::EventStream<core::Result<StreamEvent>>::of({});
    }
};

} // namespace

class TestCoreTypes : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // when() takes the failure handler first and the success handler second and returns what the
    // chosen one returns: 7 goes to the second and comes back as 14. The counters prove that the
    // other handler was not run as well, which the return value alone would not show.
    void resultCallsOnlyTheMatchingHandler()
    {
        const auto success = core::Result<int>::success(7);
        const auto failure = core::Result<int>::failure(core::Failure::network(u"down"_s));
        int failureCalls = 0;
        QCOMPARE(success.when(
                     [&](const core::Failure &) {
                         ++failureCalls;
                         return -1;
                     },
                     [](int v) { return v * 2; }),
                 14);
        QCOMPARE(failureCalls, 0);
        int successCalls = 0;
        QCOMPARE(failure.when([](const core::Failure &f) { return f.message(); },
                              [&](int) {
                                  ++successCalls;
                                  return QString();
                              }),
                 u"down"_s);
        QCOMPARE(successCalls, 0);
        QVERIFY(success != core::Result<int>::success(8));
        QCOMPARE(success.toString(), u"Result.success(data: 7)"_s);
    }

    void failureKindsReachTheirHandler_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("handler");
        // The row number is the only link between a name here and the failure built in the test
        // slot, so both lists must keep the same order. A new kind has to be added at the same
        // place in each.
        const QStringList names{u"network"_s,  u"server"_s,     u"cache"_s,   u"validation"_s, u"authentication"_s,
                                u"notFound"_s, u"permission"_s, u"timeout"_s, u"unknown"_s};
        for (int i = 0; i < names.size(); ++i)
            QTest::addRow("%s", qPrintable(names[i])) << i << names[i];
    }
    void failureKindsReachTheirHandler()
    {
        QFETCH(int, index);
        QFETCH(QString, handler);
        const QList<core::Failure> failures{
            core::Failure::network(u"m"_s),    core::Failure::server(u"m"_s),         core::Failure::cache(u"m"_s),
            core::Failure::validation(u"m"_s), core::Failure::authentication(u"m"_s), core::Failure::notFound(u"m"_s),
            core::Failure::permission(u"m"_s), core::Failure::timeout(u"m"_s),        core::Failure::unknown(u"m"_s)};
        const auto &failure = failures[index];
        // Makes a handler that ignores its failure and returns a fixed name, so the result of
        // map() tells which position was called. For index 2 the cache failure must come back as
        // "cache"; two swapped handlers in map() would give another name.
        const auto name = [](QString n) { return [n](const auto &) { return n; }; };
        QCOMPARE(failure.map(name(u"network"_s), name(u"server"_s), name(u"cache"_s), name(u"validation"_s),
                             name(u"authentication"_s), name(u"notFound"_s), name(u"permission"_s), name(u"timeout"_s),
                             name(u"unknown"_s)),
                 handler);
        QCOMPARE(failure.message(), u"m"_s);
    }

    void validationFailureWithoutErrorsHasAnEmptyMap()
    {
        const auto failure = core::Failure::validation(u"Message cannot be empty"_s);
        // Pins the return type at compile time: callers get a reference to a map, never an
        // optional or a pointer, so a failure without field errors is an empty map and needs no
        // null check.
        static_assert(std::is_same_v<decltype(failure.errors()), const QMap<QString, QString> &>);
        QVERIFY(failure.errors().isEmpty());
        QCOMPARE(failure.toString(), u"Failure.validation(message: Message cannot be empty, errors: {})"_s);
        // The text is the same on both sides, so only the kind can make them unequal.
        QVERIFY(core::Failure::network(u"x"_s) != core::Failure::validation(u"x"_s));
    }

    // Thinking text that is present but empty counts the same as none; only the row with real text
    // expects true.
    void hasThinkingNeedsText_data()
    {
        QTest::addColumn<std::optional<QString>>("thinking");
        QTest::addColumn<bool>("expected");
        QTest::newRow("absent") << std::optional<QString>() << false;
        QTest::newRow("empty") << std::optional<QString>(u""_s) << false;
        QTest::newRow("text") << std::optional<QString>(u"plan"_s) << true;
    }
    void hasThinkingNeedsText()
    {
        QFETCH(std::optional<QString>, thinking);
        QFETCH(bool, expected);
        auto message = sampleMessage();
        message.thinkingContent = thinking;
        QCOMPARE(message.hasThinking(), expected);
    }

    void valueSemantics()
    {
        auto saved = sampleMessage();
        saved.isSaved = true;
        auto unsaved = sampleMessage();
        unsaved.isSaved = false;
        QVERIFY(saved != unsaved);
        QCOMPARE(sampleMessage(), sampleMessage());
        // Equal values must hash alike, or a QSet or QHash could hold the same message twice.
        QCOMPARE(qHash(sampleMessage()), qHash(sampleMessage()));

        const Session a{u"s1"_s, u"u1"_s, QDateTime::fromMSecsSinceEpoch(1000), std::nullopt, u"Hi"_s, true};
        const Session b{u"s1"_s, u"u1"_s, QDateTime::fromMSecsSinceEpoch(1000), std::nullopt, u"Hi"_s, true};
        QCOMPARE(a, b);
        QCOMPARE(qHash(a), qHash(b));
        // The set uses both the hash and the equality: a and b are separate objects with the same
        // fields and must collapse into one entry.
        QSet<Session> set{a, b};
        QCOMPARE(set.size(), 1);

        QCOMPARE(StreamEvent::error(u"x"_s, u"trace"_s), StreamEvent::error(u"x"_s, u"trace"_s));
        // A missing second argument is part of the value, so an error with a trace differs from
        // one without.
        QVERIFY(StreamEvent::error(u"x"_s, u"trace"_s) != StreamEvent::error(u"x"_s));
        QVERIFY(StreamEvent::token(u"x"_s) != StreamEvent::thinking(u"x"_s));
    }

    void textFormsNameTheVariantAndFields()
    {
        // Optional fields that are absent are written as null and not left out, so the text form
        // has the same fields whatever the event carries.
        QCOMPARE(StreamEvent::done(u"Hi"_s, u"Hi"_s, std::nullopt, u"m1"_s).toString(),
                 u"StreamEvent.done(fullText: Hi, responseText: Hi, thinkingText: null, messageId: m1)"_s);
        QCOMPARE(StreamEvent::token(u"a"_s).toString(),
                 u"StreamEvent.token(token: a, type: StreamTokenType.response)"_s);
        QCOMPARE(core::Failure::network(u"down"_s).toString(),
                 u"Failure.network(message: down, statusCode: null, originalError: null)"_s);
    }

    void streamEventWhenPassesTheFieldsInOrder()
    {
        const auto done = StreamEvent::done(u"full"_s, u"response"_s, u"thinking"_s, u"id"_s);
        // Accepts any arguments, so it can fill the other four places whatever their parameters.
        // It returns a marker, so a wrong dispatch fails the comparison with a readable text.
        const auto none = [](auto &&...) { return QStringList{u"wrong handler"_s}; };
        QCOMPARE(done.when(
                     [](const QString &a, const QString &b, const std::optional<QString> &c,
                        const std::optional<QString> &d) {
                         // Both optionals were given when the event was built, so they can be
                         // dereferenced here. Distinct texts in the four fields make a swapped
                         // order visible.
                         return QStringList{a, b, *c, *d};
                     },
                     none, none, none, none),
                 (QStringList{u"full"_s, u"response"_s, u"thinking"_s, u"id"_s}));
        const auto error = StreamEvent::error(u"HTTP 500"_s, u"detail"_s);
        QCOMPARE(error.when(
                     none,
                     [](const QString &m, const std::optional<QString> &e) {
                         return QStringList{m, *e};
                     },
                     none, none, none),
                 (QStringList{u"HTTP 500"_s, u"detail"_s}));
    }

    void cancellingInsideAHandlerStopsTheStream()
    {
        using S = core::EventStream<int>;
        // Keeps the sink outside the stream's start function, so the test can push events by hand
        // once listen() has returned.
        std::optional<S::Sink> source;
        bool stopped = false;
        const S stream([&](S::Sink sink) -> std::function<void()> {
            source = sink;
            // The returned function is the stream's cancel hook; the flag shows that cancelling
            // the subscription reaches the source.
            return [&] { stopped = true; };
        });
        QList<int> seen;
        bool ended = false;
        // Declared before listen() because the handler refers to it. The values are added only
        // after the assignment below is done; a source that emitted during listen() would find
        // this still empty when the handler cancels.
        S::Subscription subscription;
        subscription = stream.listen(
            [&](int v) {
                seen << v;
                if (v == 2)
                    subscription.cancel();
            },
            {}, [&] { ended = true; });
        // 1 and 2 are seen and the handler cancels at 2, so 3 is dropped. The close() that follows
        // must not reach the end handler either.
        for (int v : {1, 2, 3})
            source->add(v);
        source->close();
        QCOMPARE(seen, (QList<int>{1, 2}));
        QVERIFY(stopped);
        QVERIFY(!ended);

        QList<int> all;
        // of() delivers its values and the end during listen(), so the lists can be compared at
        // once. The flag is still false here, as checked above, and can be used again.
        S::of({1, 2, 3}).listen([&](int v) { all << v; }, {}, [&] { ended = true; });
        QCOMPARE(all, (QList<int>{1, 2, 3}));
        QVERIFY(ended);
    }

    void blankMessageNeverReachesTheRepository_data()
    {
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << QString();
        QTest::newRow("spaces") << u"   \n\t"_s;
    }
    void blankMessageNeverReachesTheRepository()
    {
        QFETCH(QString, message);
        auto repository = std::make_shared<CountingRepository>();
        SendMessageStreaming useCase(repository);
        QList<core::Result<StreamEvent>> results;
        // The answer to a blank message is one failure inside the stream, not an exception, so a
        // listener needs no separate path for it.
        useCase.call({u"s1"_s, message, u"u1"_s}).listen([&](const auto &r) { results << r; });
        QCOMPARE(repository->streams, 0);
        QCOMPARE(results.size(), 1);
        QVERIFY(results[0].isFailure());
        QVERIFY(results[0].error().is<core::ValidationFailure>());
        QCOMPARE(results[0].error().message(), u"Message cannot be empty"_s);
        QVERIFY(results[0].error().errors().isEmpty());

        // The same repository is used again, so its count goes from 0 to 1. The outer spaces are
        // removed before the text is passed on.
        useCase.call({u"s1"_s, u"  hi  "_s, u"u1"_s}).listen([](const auto &) {});
        QCOMPARE(repository->streams, 1);
        QCOMPARE(repository->lastMessage, u"hi"_s);
    }
};

QTEST_GUILESS_MAIN(TestCoreTypes)
#include "tst_core_types.moc"
