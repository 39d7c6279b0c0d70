#include "manual_clock.h"
#include "task_probe.h"
#include "test_backend.h"

#include "presentation/chat_notifier.h"
#include "presentation/chat_providers.h"

#include "foundation/auth_bridge.h"
#include "foundation/preferences.h"

#include "routes_chat.h"
#include "routes_chat_package.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace tovana;
using namespace tovana::chatpackage;
using namespace tovana::test;
using namespace Qt::StringLiterals;

namespace {

const auto kStream = u"/talkToTovana/stream/v2"_s;
const auto kCreate = u"/createDailySession"_s;

// Each piece is its own chunk, so the client sees the answer arrive in steps. With keepOpen the
// connection stays up after the last piece, which is how a case imitates a backend that has gone
// silent rather than finished.
standin::Response streamOf(const QList<QByteArray> &pieces, bool keepOpen = false)
{
    standin::Response response;
    response.status = 200;
    response.withHeader("Content-Type", "text/event-stream");
    for (const auto &piece : pieces)
        response.chunks.append(standin::Chunk{piece, 20});
    response.keepStreamOpen = keepOpen;
    return response;
}

// Compact JSON escapes line breaks inside the text, so the payload stays on one data: line
// whatever the token holds; the blank line ends the event.
QByteArray token(const QString &text)
{
    return "data: " + QJsonDocument(QJsonObject{{u"token"_s, text}}).toJson(QJsonDocument::Compact) + "\n\n";
}

// Waits for both writes, so that the token and the id are stored before anything that reads them
// runs. Calling it again switches the user under a live notifier.
void signIn(const QString &token, const QString &userId)
{
    TaskProbe<void> saveToken(Preferences::instance().saveUserToken(token));
    QVERIFY(saveToken.wait());
    TaskProbe<void> saveId(Preferences::instance().saveUserId(userId));
    QVERIFY(saveId.wait());
}

// The package assembled the way the root assembles it, on a stand-in, with
// every state it passes through recorded.
struct Package
{
    // Declared first, so the manual clock is in place before the backend and the notifier exist
    // and is removed only after they are gone.
    ManualClockGuard clock;
    TestBackend backend;
    std::unique_ptr<ProviderContainer> container;
    std::shared_ptr<ChatNotifier> notifier;
    QList<ChatState> states;

    Package()
    {
        backend->area<standin::ChatArea>()->eventPauseMs = 0;
        signIn(backend->demoToken(), backend->demo().userId);
        container = std::make_unique<ProviderContainer>(getChatProviderOverrides());
        notifier = container->read(chatStateProvider);
        // The notifier is also the context object, so the connection ends with it. The slot stores
        // a copy of the state at each signal, which keeps the steps in between that state() alone
        // would have overwritten.
        QObject::connect(notifier.get(), &ChatNotifier::stateChanged, notifier.get(),
                         [this] { states.append(notifier->state()); });
    }
    ~Package() { AuthBridge::clear(); }

    const ChatState &state() const { return notifier->state(); }

    // True means only that the task finished in time. A session that could not be created also
    // returns true and shows itself in state().error.
    bool initialize()
    {
        TaskProbe<void> probe(notifier->initialize());
        return probe.wait();
    }
    // The task lasts until the answer has ended, so after a true result the state is no longer
    // streaming. A failure of the answer is reported in the state, not here.
    bool send(const QString &text, int timeoutMs = 5000)
    {
        TaskProbe<void> probe(notifier->sendMessage(text));
        return probe.wait(timeoutMs);
    }
};

} // namespace

class TestChatNotifier : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initializeCreatesTheSessionThenLoadsItsHistory()
    {
        Package p;
        const auto userId = p.backend->demo().userId;
        p.backend.http().script("POST", kCreate,
                                standin::Response::json(QJsonObject{
                                    {u"session_id"_s, u"day-1"_s}, {u"user_id"_s, userId}, {u"is_active"_s, true}}));
        // The two rows have different shapes: the user's row names its sender, while the answer's
        // row has none and is recognised as the assistant's by its own field names.
        p.backend->area<standin::ChatPackageArea>()->history.insert(
            u"day-1"_s,
            {userId,
             QJsonArray{
                 QJsonObject{{u"message_id"_s, u"1"_s}, {u"sender"_s, u"user"_s}, {u"message_text"_s, u"Earlier"_s}},
                 QJsonObject{{u"assistant_message_id"_s, u"2"_s}, {u"response_text"_s, u"Answer"_s}}}});
        QVERIFY(p.initialize());
        QVERIFY(p.states.first().isLoading);
        QCOMPARE(p.state().session->id, u"day-1"_s);
        QVERIFY(!p.state().isLoading);
        // The history lands after initialize has finished, so it needs a wait, while the session
        // can be checked at once.
        QVERIFY(QTest::qWaitFor([&] { return p.state().messages.size() == 2; }, TOVANA_TEST_WAIT_MS));
        QCOMPARE(p.state().messages[0].content, u"Earlier"_s);
        QCOMPARE(p.state().messages[1].sender, MessageSender::Assistant);
        // The whole body is compared, so an extra field in the request would fail here too.
        QCOMPARE(p.backend.http().requestsTo(kCreate).first().body, "{\"user_id\":\"" + userId.toUtf8() + "\"}");

        // A second opening makes or fetches the session again and replaces the messages.
        QVERIFY(p.initialize());
        QVERIFY(p.state().session->id != u"day-1"_s);
        QVERIFY(QTest::qWaitFor([&] { return p.state().messages.isEmpty(); }, TOVANA_TEST_WAIT_MS));
    }

    void failedSessionKeepsSendsFromGoingOut()
    {
        Package p;
        p.backend.http().script("POST", kCreate, standin::Response::error(500, u"down"_s));
        QVERIFY(p.initialize());
        // The phrase appears twice because the inner exception, which holds the status 500, is
        // wrapped in a second message with the same wording. The reply's own text "down" is not
        // shown.
        const auto message = u"Failed to create daily session: Exception: Failed to create daily session: 500"_s;
        QVERIFY(!p.state().session);
        QVERIFY(!p.state().isLoading);
        QCOMPARE(p.state().error, std::optional<QString>(message));

        p.notifier->clearError();
        QVERIFY(!p.state().error);
        // Sending without a session names the reason again and sends nothing.
        QVERIFY(p.send(u"hello"_s));
        QCOMPARE(p.state().error, std::optional<QString>(message));
        QVERIFY(p.state().messages.isEmpty());
        QVERIFY(p.backend.http().requestsTo(kStream).isEmpty());

        // Blank text must not cause a single state change, so comparing the count is enough:
        // neither a message nor an error was published.
        const auto changes = p.states.size();
        QVERIFY(p.send(u"   "_s));
        QCOMPARE(p.states.size(), changes);
    }

    void answerStreamsIntoAnAssistantMessage()
    {
        Package p;
        QVERIFY(p.initialize());
        QVERIFY(QTest::qWaitFor([&] { return p.states.size() >= 3; }, TOVANA_TEST_WAIT_MS)); // the history has arrived
        // The list now holds only what the send publishes, so its first entry is the state with
        // the user's message and no answer. History arriving after this point would break that,
        // hence the wait above.
        p.states.clear();

        QVERIFY(p.send(u"hello"_s));
        const auto &first = p.states.first();
        QCOMPARE(first.messages.size(), 1);
        QCOMPARE(first.messages[0].content, u"hello"_s);
        // The id is the clock's time in milliseconds. The manual clock stands still, so the value
        // can still be computed after the send.
        QCOMPARE(first.messages[0].id, QString::number(p.clock->nowMs()));
        QCOMPARE(first.messages[0].status, std::optional<MessageStatus>(MessageStatus::Completed));
        QVERIFY(first.isStreaming);

        // The live text only grows, token by token.
        QString previous;
        // Leaves out the first state and the final one, which has no live text any more: with 6
        // states, mid(1, 4) covers indexes 1 to 4.
        for (const auto &state : p.states.mid(1, p.states.size() - 2)) {
            QVERIFY(state.isStreaming);
            // An unchanged text passes as well, so a state in which something other than the
            // visible text changed does not fail the check.
            QVERIFY(state.currentStreamingText.startsWith(previous));
            previous = state.currentStreamingText;
        }
        // Without this the loop would also pass if no live text had ever been shown.
        QVERIFY(previous.startsWith(u"Hello!"_s));

        const auto &last = p.state();
        QVERIFY(!last.isStreaming);
        QVERIFY(last.currentStreamingText.isEmpty());
        QVERIFY(!last.error);
        QCOMPARE(last.messages.size(), 2);
        const auto &answer = last.messages[1];
        QCOMPARE(answer.sender, MessageSender::Assistant);
        // The stored answer must be exactly the last live text, with the thinking kept apart from
        // it.
        QCOMPARE(answer.content, previous);
        QVERIFY(answer.hasThinking());
        QCOMPARE(answer.id, QString::number(p.clock->nowMs()));
        QCOMPARE(answer.sessionId, last.session->id);
    }

    void backendMessageIdIsKept()
    {
        Package p;
        QVERIFY(p.initialize());
        // The reply has both a token and a complete assistant_response. The complete text wins, so
        // "Hi there" replaces "Hi", and m-9 is used in place of an id taken from the clock.
        p.backend.http().script(
            "POST", kStream,
            streamOf(
                {token(u"Hi"_s), "data: {\"assistant_response\":\"Hi there\",\"assistant_message_id\":\"m-9\"}\n"}));
        QVERIFY(p.send(u"hi"_s));
        QCOMPARE(p.state().messages.last().id, u"m-9"_s);
        QCOMPARE(p.state().messages.last().content, u"Hi there"_s);
        QVERIFY(!p.state().messages.last().thinkingContent);
    }

    void failedAnswersEndTheStreaming_data()
    {
        QTest::addColumn<standin::Response>("reply");
        QTest::addColumn<bool>("stall");
        QTest::addColumn<QString>("error");
        // This row keeps the connection open, so nothing but the silence limit can end the answer;
        // stall tells the case to move the clock for it.
        QTest::newRow("tokens then silence") << streamOf({token(u"Par"_s), token(u"tial"_s)}, true) << true
                                             << u"Stream error: TimeoutException: No data received for 45 seconds"_s;
        QTest::newRow("rejected") << standin::Response::error(401, u"no"_s) << false << u"HTTP 401"_s;
        QTest::newRow("ends without any event") << streamOf({}) << false << QString();
    }
    void failedAnswersEndTheStreaming()
    {
        QFETCH(standin::Response, reply);
        QFETCH(bool, stall);
        QFETCH(QString, error);
        Package p;
        QVERIFY(p.initialize());
        QVERIFY(QTest::qWaitFor([&] { return p.states.size() >= 3; }, TOVANA_TEST_WAIT_MS));
        p.backend.http().script("POST", kStream, reply);
        // The task is started without waiting for it, because the stalled row has to move the
        // clock while the send is still running.
        TaskProbe<void> sending(p.notifier->sendMessage(u"tell me"_s));
        if (stall) {
            // "Par" and "tial" must both have arrived before the clock jumps, otherwise the
            // silence would be measured from an earlier moment.
            QVERIFY(
                QTest::qWaitFor([&] { return p.state().currentStreamingText == u"Partial"_s; }, TOVANA_TEST_WAIT_MS));
            QTest::qWait(50);
            p.clock->advance(45'000);
        }
        QVERIFY(sending.wait());
        QVERIFY(!p.state().isStreaming);
        QVERIFY(p.state().currentStreamingText.isEmpty());
        // The partial answer is dropped: only the user's own message remains.
        QCOMPARE(p.state().messages.size(), 1);
        QCOMPARE(p.state().messages[0].sender, MessageSender::User);
        // An unset error reads as a null string here, which is what the row without any event
        // expects.
        QCOMPARE(p.state().error.value_or(QString()), error);

        // The next change that sets no error clears the one shown.
        QVERIFY(p.send(u"hello"_s));
        QVERIFY(!p.state().error);
        QCOMPARE(p.state().messages.size(), 3);
    }

    void userIdIsReadAtEveryCall()
    {
        Package p;
        QVERIFY(p.initialize());
        const auto firstSession = p.state().session->id;

        const auto second = u"person-2"_s;
        // Changes the stored user while the notifier and its container live on, so an id cached
        // when they were built would show up in the next request.
        signIn(p.backend->tokens().issue(second, u"two@tovana.local"_s), second);
        QVERIFY(p.send(u"hello"_s));
        const auto request = p.backend.http().requestsTo(kStream).last();
        QCOMPARE(request.jsonBody().value(u"user_id"_s).toString(), second);
        QCOMPARE(request.jsonBody().value(u"session_id"_s).toString(), firstSession);
        // That session is the first person's: the backend writes nothing of
        // someone else's into it.
        QVERIFY(p.state().error);

        // A send keeps using the session it has; it takes a new initialize to get one that belongs
        // to the second person.
        QVERIFY(p.initialize());
        const auto statesBeforeHistory = p.states.size();
        QCOMPARE(p.backend.http().requestsTo(kCreate).last().jsonBody().value(u"user_id"_s).toString(), second);
        QCOMPARE(p.state().session->userId, second);
        // The new session's history arrives before the package goes away.
        QTRY_VERIFY(p.states.size() > statesBeforeHistory);
    }

    void providersBuildOnceAndHonourOverrides()
    {
        FreshStores stores;
        const auto overrides = getChatProviderOverrides();
        QCOMPARE(overrides.size(), 3);
        QCOMPARE(overrides[0].name, u"chatRemoteDataSourceProvider"_s);
        QCOMPARE(overrides[1].name, u"sessionRemoteDataSourceProvider"_s);
        QCOMPARE(overrides[2].name, u"userIdProvider"_s);

        ProviderContainer container;
        const auto notifier = container.read(chatStateProvider);
        QCOMPARE(container.read(chatStateProvider), notifier);
        // The provider's value is a function, not a string, so the trailing call is what reads the
        // id. That is also why the override below supplies a lambda.
        QCOMPARE(container.read(userIdProvider)(), QString());

        ProviderContainer replaced({userIdProvider.overrideWithValue([] { return u"u-7"_s; })});
        QCOMPARE(replaced.read(userIdProvider)(), u"u-7"_s);
        // Instances are shared within one container, not between containers.
        QVERIFY(replaced.read(chatStateProvider) != notifier);

        ProviderContainer::installRoot({chatStateProvider.overrideWithValue(notifier)});
        QCOMPARE(ProviderContainer::root().read(chatStateProvider), notifier);
        // The root is shared by the whole process, so it is reset here to keep this notifier out
        // of later cases.
        ProviderContainer::resetRoot();
    }
};

// No window is needed, so a core application supplies the event loop. The moc file is included
// because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestChatNotifier)
#include "tst_chat_notifier.moc"
