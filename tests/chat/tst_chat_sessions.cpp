/*
 * Drives the chat session services and their network layer against a test backend, from building a
 * request to what is kept afterwards. Replies are scripted per method and path, or left to the
 * backend's own routes. A test starts a coroutine, waits for it through a probe, and compares its
 * result with the requests the backend recorded, the stored preferences and the tracked events.
 * The session manager and the preferences are reached through shared instances, so init() renews
 * the services and resets the manager before each test, and cleanup() takes things down in reverse
 * order.
 */
#include "chat/chat_service.h"
#include "chat/chat_session_creator.h"
#include "chat/network_service.h"
#include "chat/session_management_service.h"
#include "chat/session_service.h"
#include "fake_identity_client.h"
#include "manual_clock.h"
#include "platform/service_parts.h"
#include "routes_chat.h"
#include "task_probe.h"
#include "test_backend.h"
#include "test_services.h"

#include "foundation/api_requests.h"
#include "foundation/ban_status_service.h"
#include "foundation/http_transport.h"
#include "foundation/mixpanel_analytics_service.h"
#include "foundation/navigation_service.h"
#include "foundation/preferences.h"
#include "foundation/storage_service.h"
#include "platform/analytics_sink.h"
#include "platform/connectivity.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;
using tovana::standin::Response;

class TestChatSessions : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestBackend> _backend;
    // Built first in init() and released last in cleanup(), so the backend and the identity guard
    // come and go while it exists.
    std::unique_ptr<TestServices> _services;
    // Decides who is signed in: tests flip signedIn for a sign-out and swap idToken to become
    // another person.
    std::unique_ptr<FakeIdentityGuard> _identity;
    // Taken anew from _services in init(). cleanup() does not reset it, so this pointer keeps the
    // last sink alive until the next init().
    std::shared_ptr<RecordingAnalyticsSink> _analytics;

    standin::HttpServer &http() { return _backend->http(); }
    QString userId() { return (**_backend).demo().userId; }

    // Runs a task to its end and hands back its result. A timeout is recorded as a test failure,
    // but the calling test is not stopped by it.
    template<typename T>
    T await(QCoro::Task<T> task)
    {
        TaskProbe<T> probe(std::move(task));
        // QVERIFY leaves its function with a plain return, which does not compile in one that
        // returns T; the lambda gives it a void function to leave.
        [&] { QVERIFY(probe.wait()); }();
        if constexpr (!std::is_void_v<T>)
            return probe.result();
    }

    // Returns the session ids of the events with this key, in the order they were tracked. Repeats
    // are kept, so an event sent twice shows up as two entries.
    QStringList tracked(const QString &key) const
    {
        QStringList out;
        for (const auto &call : _analytics->callsOf(u"track"_s)) {
            if (call.properties.value(u"event_key"_s).toString() == key)
                out.append(call.properties.value(u"session_id"_s).toString());
        }
        return out;
    }

private Q_SLOTS:
    void init()
    {
        _services = std::make_unique<TestServices>();
        // Goes in ahead of the backend and the analytics, so whatever looks up Connectivity under
        // this root later gets the fake.
        ServiceParts(_services->root()).set<Connectivity>(std::make_shared<FakeConnectivity>());
        _backend = std::make_unique<TestBackend>();
        // The token is issued by the backend, so the backend has to exist before the demo person
        // can be signed in.
        _identity = std::make_unique<FakeIdentityGuard>();
        (*_identity)->signedIn = true;
        (*_identity)->idToken = (**_backend).demoToken();
        // Listeners capture locals of the test that added them by reference. A manager carried
        // over to the next test would call into variables that no longer exist, and would bring
        // its old session along.
        SessionManagementService::resetForTesting();
        _analytics = _services->analyticsSink();
        await(MixpanelAnalyticsService::instance().initialize());
    }

    void cleanup()
    {
        // Runs the event loop for 20 ms, so that work a test left going can move on while the
        // backend and services still exist.
        QTest::qWait(20);
        _identity.reset();
        _backend.reset();
        _services.reset();
    }

    void responseHandling_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // Each row fills in either expectedJson or expectedError and leaves the other empty; the
        // test relies on this to know which outcome is wanted.
        QTest::addColumn<QByteArray>("expectedJson"); // empty when it must fail
        QTest::addColumn<QString>("expectedError");
        QTest::newRow("object") << 200 << QByteArray(R"({"a":1})") << QByteArray(R"({"a":1})") << QString();
        // The result is a JSON object, so a bare list is wrapped: [1,2] comes back as
        // {"data":[1,2]}.
        QTest::newRow("list becomes data")
            << 200 << QByteArray("[1,2]") << QByteArray(R"({"data":[1,2]})") << QString();
        // A success with no body is not an error and yields an object made up for the caller.
        QTest::newRow("empty 204") << 204 << QByteArray() << QByteArray(R"({"success":true})") << QString();
        // For a failed status the text is chosen in the order message, error, status number: this
        // body has both fields and gives "m", the next has only error and gives "e", and the list
        // after it has neither and gives "HTTP 500".
        QTest::newRow("message first") << 400 << QByteArray(R"({"message":"m","error":"e"})") << QByteArray() << u"m"_s;
        QTest::newRow("then error") << 409 << QByteArray(R"({"error":"e"})") << QByteArray() << u"e"_s;
        QTest::newRow("then status") << 500 << QByteArray("[]") << QByteArray() << u"HTTP 500"_s;
        QTest::newRow("empty failure") << 502 << QByteArray() << QByteArray() << u"HTTP 502: Empty response"_s;
        // Status 200 is not enough: a body that cannot be read as JSON fails as well.
        QTest::newRow("not json") << 200 << QByteArray("<html>") << QByteArray() << u"Invalid JSON response"_s;
    }

    void responseHandling()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, expectedJson);
        QFETCH(QString, expectedError);
        HttpResponse response;
        response.statusCode = status;
        response.body = body;
        try {
            const auto json = NetworkService::handleResponse(response);
            // Reached when nothing was thrown, so a row that wants an error fails here. An
            // unwanted error ends in the catch instead, where its text is compared with an empty
            // string.
            QVERIFY2(!expectedJson.isEmpty(), "expected a failure");
            QCOMPARE(json, QJsonDocument::fromJson(expectedJson).object());
        } catch (const NetworkServiceError &e) {
            QCOMPARE(e.message(), expectedError);
        }
    }

    void headersCarryTokenUserAndDevice()
    {
        // Goes through the session manager and not NetworkService directly, so the headers are
        // checked on a request as the chat really sends it.
        await(SessionManagementService::instance().createSession(u"hi"_s));
        const auto sent = http().requestsTo(u"/createDailySession"_s).first();
        QVERIFY(sent.header("authorization").startsWith("Bearer "));
        QCOMPARE(QString::fromUtf8(sent.header("x-user-id")), userId());
        QVERIFY(!sent.header("x-device-id").isEmpty());
        QCOMPARE(sent.header("accept"), QByteArray("application/json"));
        QCOMPARE(sent.jsonBody().value(u"initial_message_text"_s).toString(), u"hi"_s);
    }

    void unauthorisedIsRefreshedOnce()
    {
        // The scripted 401 is used up by the first request, so the repeat reaches the backend's
        // own route and succeeds. That makes two requests for one call.
        http().script("POST", u"/createDailySession"_s, Response::error(401, u"Invalid token"_s));
        const auto session = await(SessionManagementService::instance().createSession(QString()));
        QVERIFY(session.has_value());
        QCOMPARE(http().requestsTo(u"/createDailySession"_s).size(), 2);

        http().clearRequests();
        // Scripted for two requests, so the repeat is refused too. The call then has to give up
        // with the server's text and not go round again: two requests, no third.
        http().script("POST", u"/createDailySession"_s, Response::error(401, u"Invalid token"_s), 2);
        // Called directly because createSession() turns a failure into an empty result, while this
        // test needs the error itself and the refreshing flag.
        NetworkService network;
        TaskProbe<QJsonObject> twice(network.postMethod(QJsonObject{{u"user_id"_s, userId()}}));
        QVERIFY(twice.wait());
        QVERIFY(twice.failedWith<NetworkServiceError>());
        QCOMPARE(twice.errorText(), u"Invalid token"_s);
        QCOMPARE(http().requestsTo(u"/createDailySession"_s).size(), 2);
        // The flag has to drop after a failed repeat as well as after a good one.
        QVERIFY(!network.isRefreshing());
    }

    void creationReplies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("sessionId");
        QTest::addColumn<bool>("isActive");
        // A bare session_id is enough for a session; with no word on its state it counts as
        // active.
        QTest::newRow("only session_id") << QByteArray(R"({"session_id":"only"})") << u"only"_s << true;
        QTest::newRow("camelCase session")
            << QByteArray(R"({"session":{"sessionId":"cc","active":false}})") << u"cc"_s << false;
        QTest::newRow("error") << QByteArray(R"({"error":"nope"})") << QString() << false;
        // Unknown shapes end as no session, not as an error the caller would have to catch.
        QTest::newRow("other shape") << QByteArray(R"({"hello":1})") << QString() << false;
        QTest::newRow("list") << QByteArray("[1]") << QString() << false;
    }

    void creationReplies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, sessionId);
        QFETCH(bool, isActive);
        http().script("POST", u"/createDailySession"_s, Response::text(reply, 200, "application/json"));
        const auto session = await(SessionManagementService::instance().createSession(QString()));
        // An empty sessionId in the row stands for a reply that must not give a session.
        QCOMPARE(session.has_value(), !sessionId.isEmpty());
        if (session) {
            QCOMPARE(session->sessionId, sessionId);
            QCOMPARE(session->isActive, isActive);
            // Neither good reply names a user. The bare one gets a user id filled in on this side,
            // while the nested session is taken as sent and keeps an empty one.
            QCOMPARE(session->userId.isEmpty(), sessionId == u"cc"_s);
            const auto cached = Preferences::instance().getActiveSession();
            // The cache holds the session as text, so looking for the id inside it is enough.
            QVERIFY(cached && cached->contains(sessionId));
        }
    }

    void listenersAndBackendRefresh()
    {
        auto &manager = SessionManagementService::instance();
        QStringList calls;
        // Captured by reference and assigned after the first listener is added, so that listener
        // sees the real id by the time it is called.
        SessionManagementService::ListenerId second = 0;
        manager.addListener([&] {
            calls.append(u"first"_s);
            manager.removeListener(second); // removal while notifying is safe
        });
        second = manager.addListener([&] { calls.append(u"second"_s); });
        const auto third = manager.addListener([&] { calls.append(u"third"_s); });

        const auto created = await(manager.createSession(u"hello"_s));
        QVERIFY(created);
        // "second" was registered when this round began but removed by "first" before its turn,
        // and a removed listener must not be called even in the same round. "third" shows that the
        // removal does not cut the round short.
        QCOMPARE(calls, (QStringList{u"first"_s, u"third"_s}));

        calls.clear();
        // Listeners are told again although the session is the same one. "first" also removes
        // "second" once more, so removing an id that is already gone must do no harm.
        const auto fetched = await(manager.getActiveSessionFromBackend());
        QCOMPARE(fetched->sessionId, created->sessionId);
        QCOMPARE(calls, (QStringList{u"first"_s, u"third"_s}));
        QVERIFY(http().requestsTo(u"/getActiveSession"_s).first().query.queryItemValue(u"user_id"_s) == userId());

        // No session on the backend: cleared, uncached, announced.
        calls.clear();
        // Leaves "first" as the one listener, which is why a single call is expected below.
        manager.removeListener(third);
        // A null session is a real answer and clears what is held. A request that fails does not,
        // see initializeLoadsCacheAndKeepsItOnFailure.
        http().script("GET", u"/getActiveSession"_s, Response::json(QJsonObject{{u"session"_s, QJsonValue()}}));
        QVERIFY(!await(manager.getActiveSessionFromBackend()));
        QVERIFY(!manager.activeSession());
        QVERIFY(!Preferences::instance().getActiveSession());
        QCOMPARE(calls, QStringList{u"first"_s});
    }

    // Nothing of one person's chat is sent for the next: when another person
    // signs in without a restart, the session kept in memory goes with the
    // stored one, and the listeners are told.
    void anotherPersonsSignInDropsTheActiveSession()
    {
        // Nothing is called on the manager between the two sign-ins: storing the other person's
        // token is what has to make it drop the session.
        auto &manager = SessionManagementService::instance();
        QVERIFY(await(manager.createSession(u"hello"_s)));
        int told = 0;
        // Added after the session was created, so the count covers the drop alone. It must be 1
        // even though both the memory and the store are cleared.
        manager.addListener([&] { ++told; });

        const auto otherToken = (**_backend).tokens().issue(u"sub-other"_s, u"other@example.com"_s);
        (*_identity)->idToken = otherToken;
        await(Preferences::instance().saveUserToken(otherToken));
        QVERIFY(!manager.activeSession());
        QVERIFY(!Preferences::instance().getActiveSession());
        QCOMPARE(told, 1);

        // Set up again for the new person, nothing of the previous one comes back.
        await(manager.initialize());
        QVERIFY(!manager.activeSession());
    }

    // The chat screen keeps the person's id for its requests: a sign-out and
    // a sign-in as someone else without a restart must reach it, or the next
    // person's messages would go out under the previous person's id.
    void theScreensPersonFollowsASignOutAndAnotherSignIn()
    {
        ChatSessionContext context(_services->root());
        // Uses one id for the token's subject and for the stored user id, so both places name the
        // same person.
        const auto signIn = [this](const QString &id) {
            const auto token = (**_backend).tokens().issue(id, id + u"@example.com"_s);
            (*_identity)->idToken = token;
            await(Preferences::instance().saveUserToken(token));
            await(Preferences::instance().saveUserId(id));
        };
        signIn(u"sub-first"_s);
        // The one call to loadUser() in this test. The later changes have to reach the context
        // without being asked for.
        QVERIFY(await(context.loadUser()));
        QCOMPARE(context.userId(), u"sub-first"_s);

        (*_identity)->signedIn = false;
        // Clearing the preferences must empty the id at once, so that nobody's id is held between
        // the two people.
        await(Preferences::instance().clearAll());
        QCOMPARE(context.userId(), QString());
        (*_identity)->signedIn = true;
        signIn(u"sub-second"_s);
        QCOMPARE(context.userId(), u"sub-second"_s);
    }

    // The manager goes with its services (sign-out, the next test's set-up)
    // while its question may still be out: the late answer is dropped, not
    // written into a manager that is gone or into the store of the next.
    void aManagerGoneWhileAskingDropsTheAnswer_data()
    {
        QTest::addColumn<bool>("create");
        QTest::newRow("active session") << false;
        QTest::newRow("new session") << true;
    }
    void aManagerGoneWhileAskingDropsTheAnswer()
    {
        QFETCH(bool, create);
        // Carries the signed-in person's own id, so a manager that was still there would have
        // reason to take this answer; its being gone is what must stop it.
        QJsonObject session{{u"session_id"_s, u"late-1"_s}, {u"user_id"_s, userId()}, {u"is_active"_s, true}};
        auto late = Response::json(QJsonObject{{u"session"_s, session}});
        // Leaves 300 ms in which the manager can be reset while the request is still out.
        late.delayMs = 300;
        http().script(create ? "POST" : "GET", create ? u"/createDailySession"_s : u"/getActiveSession"_s, late);
        auto &gone = SessionManagementService::instance();
        int told = 0;
        gone.addListener([&] { ++told; });
        TaskProbe<std::optional<ActiveSession>> asking(create ? gone.createSession(u"hello"_s)
                                                              : gone.getActiveSessionFromBackend());
        // Waits until the backend has the request. A reset before that would only cover a call
        // that was not sent yet.
        QTRY_VERIFY(!http().requestsTo(create ? u"/createDailySession"_s : u"/getActiveSession"_s).isEmpty());
        // Ends the manager behind the reference "gone", which must not be used from here on; the
        // last check asks instance() again and gets a new one.
        SessionManagementService::resetForTesting();
        // The coroutine still has to finish, with an empty result, and not leave its caller
        // waiting.
        QVERIFY(asking.wait());
        QVERIFY(!asking.result());
        QCOMPARE(told, 0);
        QVERIFY(!Preferences::instance().getActiveSession());
        QVERIFY(!SessionManagementService::instance().activeSession());
    }

    // A screen's service goes with the screen, which may close while its
    // request is out: the late answer is dropped, not written into the gone
    // service, kept in the person's stores or followed by a further request.
    void aServiceGoneWhileAskingDropsTheAnswer_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("ban status") << u"/safety/ban-status"_s;
        QTest::newRow("recent sessions") << u"/getPastSessions"_s;
        QTest::newRow("session overview and score") << u"/getSessionOverview"_s;
        QTest::newRow("conversation page") << u"/getConversationThread"_s;
    }
    void aServiceGoneWhileAskingDropsTheAnswer()
    {
        QFETCH(QString, path);
        // One body serves all four routes: it has the list, status or flag that each of them looks
        // for, so a service still in place would have something to keep.
        auto late = Response::json(QJsonObject{{u"sessions"_s, QJsonArray()},
                                               {u"status"_s, u"ok"_s},
                                               {u"messages"_s, QJsonArray()},
                                               {u"is_banned"_s, false}});
        late.delayMs = 300;
        http().script("GET", path, late);
        const auto token = (**_backend).demoToken();
        // Shared between the test and the coroutine, which sets it after its wait; neither depends
        // on the other's lifetime.
        auto answered = std::make_shared<bool>(false);
        // Stays alive to the end, so what stops the conversation answer is the end of the service
        // and not the end of the screen.
        QObject screen;
        // All four services are built for each row although a row asks one of them, which lets the
        // tear-down below be the same for all.
        auto ban = std::make_unique<BanStatusService>(_services->root());
        auto navigation = std::make_unique<NavigationService>();
        auto requests = std::make_unique<ApiRequests>(_services->root());
        auto chat = std::make_unique<ChatService>();
        std::optional<TaskProbe<void>> asking;
        if (path == u"/safety/ban-status"_s) {
            // The lambda captures nothing and takes the service as a parameter. Captures live in
            // the lambda object, which is gone once this statement ends, while parameters are kept
            // in the coroutine's own frame until it finishes.
            asking.emplace(
                [](BanStatusService &service) -> QCoro::Task<> { co_await service.checkBanStatus(true); }(*ban));
        } else if (path == u"/getPastSessions"_s) {
            // The service is destroyed while this waits, so after the co_await the code touches
            // its own copy of the flag and not the service.
            asking.emplace([](NavigationService &service, std::shared_ptr<bool> answered) -> QCoro::Task<> {
                *answered = !(co_await service.loadRecentSessions()).isEmpty();
            }(*navigation, answered));
        } else if (path == u"/getSessionOverview"_s) {
            // Asks for two things in a row, the overview and then the score, so this row can show
            // whether a second request follows once the service is gone.
            asking.emplace([](ApiRequests &service, QString token) -> QCoro::Task<> {
                co_await service.getSessionOverviewWithScore(u"session-1"_s, token);
            }(*requests, token));
        } else {
            asking.emplace([](ChatService &service, QObject *screen, QString token,
                              std::shared_ptr<bool> answered) -> QCoro::Task<> {
                const auto page = co_await service.getConversationThread(screen, token, std::nullopt);
                *answered = page.status.has_value();
            }(*chat, &screen, token, answered));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!http().requestsTo(path).isEmpty(), kRealTimeLimitMs);
        // Without this the answer might already be in, and destroying the services would show
        // nothing.
        QVERIFY(!asking->done());
        ban.reset();
        navigation.reset();
        requests.reset();
        chat.reset();
        QVERIFY(asking->wait());
        // The sessions and conversation rows can set this flag. The ban and overview rows are
        // judged by the checks below: nothing in the stores and no request for the score.
        QVERIFY(!*answered);
        QVERIFY(!Preferences::instance().getString(u"ban_status_cached"_s));
        QVERIFY(!StorageService::instance().getString(u"cached_sessions"_s));
        QVERIFY(http().requestsTo(u"/my-score"_s).isEmpty());
    }

    void initializeLoadsCacheAndKeepsItOnFailure()
    {
        // With the clock set by hand, the request's timeout passes in one step and not in real
        // time.
        ManualClockGuard clock;
        ActiveSession cached;
        cached.sessionId = u"cached-1"_s;
        cached.userId = userId();
        cached.createdAt = clock->now();
        // Written to the store directly, so the manager's first sight of this session is when
        // initialize() reads it.
        Preferences::instance().saveActiveSession(
            QString::fromUtf8(QJsonDocument(cached.toJson()).toJson(QJsonDocument::Compact)));

        Response hang;
        hang.hang = true;
        http().script("GET", u"/getActiveSession"_s, hang);
        auto &manager = SessionManagementService::instance();
        TaskProbe<void> init(manager.initialize());
        pumpIdle();
        QVERIFY(!init.done());
        // The cached session can be used while the backend has not answered yet; initialize() does
        // not hold it back until the request ends.
        QCOMPARE(manager.activeSession()->sessionId, u"cached-1"_s);
        // The reply never comes, so moving the clock by the full timeout is what ends the request.
        // The failure must leave both the memory and the store as they were.
        clock->advance(NetworkService::kTimeoutMs);
        QVERIFY(init.wait());
        QCOMPARE(manager.activeSession()->sessionId, u"cached-1"_s);
        QVERIFY(Preferences::instance().getActiveSession());

        // Without a user id nothing is asked and the session stays.
        (*_identity)->signedIn = false;
        // The id could come from the sign-in or from the store, so both have to be emptied before
        // there is none to ask with.
        Preferences::instance().remove(u"user_id"_s);
        http().clearRequests();
        const auto none = await(manager.getActiveSessionFromBackend());
        // An empty result says that nothing was fetched, not that there is no session:
        // activeSession() still holds one below.
        QVERIFY(!none);
        QVERIFY(http().requestsTo(u"/getActiveSession"_s).isEmpty());
        QCOMPARE(manager.activeSession()->sessionId, u"cached-1"_s);
    }

    void guestCreatesLocalSessionWithoutTraffic()
    {
        ManualClockGuard clock;
        ChatSessionContext context(_services->root());
        ChatConversation bubbles;
        ChatSessionCreator creator(context, bubbles);
        // Has to be set before createSession(), which decides by it whether to ask the backend or
        // make up an id itself.
        context.setGuest(true);
        await(creator.createSession());
        // Pins the form of a random UUID: lower case, no braces, the digit 4 at the start of the
        // third group and 8, 9, a or b at the start of the fourth.
        static const QRegularExpression uuidV4(
            u"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"_s);
        QVERIFY2(uuidV4.match(context.sessionId()).hasMatch(), qPrintable(context.sessionId()));
        QVERIFY(context.isSessionCreated());
        QVERIFY(!creator.isCreatingSession());
        QVERIFY(http().requests().isEmpty());
        QCOMPARE(tracked(u"session_created"_s), QStringList{context.sessionId()});
        // The key ends in the session id, so each session has its own stamp. Time stands still
        // under the manual clock, which is why an exact match can be asked for.
        QCOMPARE(Preferences::instance().getInt(u"last_resume_timestamp_"_s + context.sessionId()).value(),
                 clock->nowMs());
    }

    void signedInCreationAndItsGuards()
    {
        ManualClockGuard clock;
        ChatSessionContext context(_services->root());
        ChatConversation bubbles;
        int scrolls = 0;
        ChatSessionCreator creator(context, bubbles);
        connect(&creator, &ChatSessionCreator::scrollToBottomRequested, this, [&] { ++scrolls; });
        context.setUser(userId(), QString());
        // The greeting text is what makes createSession() add a bubble before the reply is in.
        context.setArguments({QString(), u"Welcome back"_s, std::nullopt, std::nullopt});
        TaskProbe<void> first(creator.createSession());
        // Holds right after the start, so the flag is set before the coroutine first waits. That
        // is what lets the second call below see that one is already running.
        QVERIFY(creator.isCreatingSession());
        QCOMPARE(bubbles.size(), 1); // the placeholder for the greeting
        QCOMPARE(bubbles.bubbles().first().status.value(), u"processing"_s);
        TaskProbe<void> second(creator.createSession()); // ignored while one runs
        // Done at once, without the event loop running: the ignored call returns before it waits
        // for anything.
        QVERIFY(second.done());
        QVERIFY(first.wait());
        QCOMPARE(http().requestsTo(u"/createDailySession"_s).size(), 1);
        QVERIFY(!context.sessionId().isEmpty());
        // The screen's context and the shared manager have to name the same session, or messages
        // and cache would be about different ones.
        QCOMPARE(context.sessionId(), SessionManagementService::instance().activeSession()->sessionId);
        QVERIFY(!creator.isCreatingSession());

        TaskProbe<void> third(creator.createSession()); // a session exists: nothing
        QVERIFY(third.done());
        QCOMPARE(http().requestsTo(u"/createDailySession"_s).size(), 1);
        // Moves past the delay first, because a scroll request that was merely waiting would
        // otherwise also count as none.
        clock->advance(ChatSessionCreator::kScrollDelayMs);
        QCOMPARE(scrolls, 0); // one bubble only
    }

    void failedCreationLeavesNoId()
    {
        ChatSessionContext context(_services->root());
        ChatConversation bubbles;
        int toggles = 0;
        ChatSessionCreator creator(context, bubbles);
        connect(&creator, &ChatSessionCreator::floatingMenuToggleRequested, this, [&] { ++toggles; });
        // The failure is told in the body, as an error field, so this differs from the refused
        // status codes tested above.
        http().script("POST", u"/createDailySession"_s, Response::json(QJsonObject{{u"error"_s, u"down"_s}}));
        await(creator.createSession());
        QVERIFY(context.sessionId().isEmpty());
        // True even though the attempt failed, so this flag alone does not mean there is an id to
        // use; check sessionId() as well.
        QVERIFY(context.isSessionCreated());
        QVERIFY(!creator.isCreatingSession());
        QCOMPARE(toggles, 1);
        // The event belongs to a session that exists, so a failed attempt must not be counted.
        QVERIFY(tracked(u"session_created"_s).isEmpty());
    }

    void pastSessions()
    {
        SessionService service;
        const auto token = (**_backend).demoToken();
        const auto list = await(service.getPastSessions(nullptr, userId(), token));
        QVERIFY(list && list->sessions && !list->sessions->isEmpty());
        QCOMPARE(http().requestsTo(u"/getPastSessions"_s).first().query.queryItemValue(u"user_id"_s), userId());

        // One entry whose timestamp is true instead of a time spoils the whole answer: the caller
        // gets no list, not a shorter one.
        http().script("GET", u"/getPastSessions"_s,
                      Response::json(QJsonObject{{u"sessions"_s, QJsonArray{QJsonObject{{u"session_id"_s, u"a"_s},
                                                                                        {u"timestamp"_s, true}}}}}));
        QVERIFY(!await(service.getPastSessions(nullptr, userId(), token)));
        // A refused request ends the same way as an unreadable one, as an empty result and not as
        // an error thrown at the caller.
        http().script("GET", u"/getPastSessions"_s, Response::error(404, u"none"_s));
        QVERIFY(!await(service.getPastSessions(nullptr, userId(), token)));
        // An answer without the sessions key is still an answer: the record is there, its list is
        // unset, and writing it back leaves the key out.
        http().script("GET", u"/getPastSessions"_s, Response::json(QJsonObject{{u"count"_s, 0}}));
        const auto bare = await(service.getPastSessions(nullptr, userId(), token));
        QVERIFY(bare && !bare->sessions && !bare->toJson().contains(u"sessions"_s));
    }

    // The backend writes into a session only for its owner: another
    // person's token, or the public stream, is refused.
    void backendKeepsSessionsToTheirOwner_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<bool>("asGuest");
        // The public stream spells the key sessionId and the other routes session_id, so the row
        // has to say which to use.
        QTest::addColumn<QString>("sessionKey");
        QTest::newRow("stream") << u"/talkToTovana/stream/v3"_s << QByteArray("POST") << false << u"session_id"_s;
        QTest::newRow("public stream") << u"/talkToTovanaPublic/stream"_s << QByteArray("POST") << true
                                       << u"sessionId"_s;
        QTest::newRow("bookmark") << u"/setMessageSaved"_s << QByteArray("POST") << false << u"session_id"_s;
        QTest::newRow("delete") << u"/deleteMessage"_s << QByteArray("DELETE") << false << u"session_id"_s;
    }

    void backendKeepsSessionsToTheirOwner()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, method);
        QFETCH(bool, asGuest);
        QFETCH(QString, sessionKey);
        const auto origin = QUrl((**_backend).origin());
        // Sends straight through HttpTransport, past the app's services, so that the token and the
        // body can be chosen freely.
        const auto post = [&](const QString &route, const QString &token, const QJsonObject &body) {
            HttpHeaders headers{{u"Content-Type"_s, u"application/json"_s}};
            // An empty token means no Authorization header at all, which is how the guest row
            // calls.
            if (!token.isEmpty())
                headers.append({u"Authorization"_s, u"Bearer "_s + token});
            // The row's method applies to the route under test. The set-up call to
            // /createDailySession stays a POST even in the DELETE row.
            return await(HttpTransport::send(route == path ? method : QByteArray("POST"), origin.resolved(QUrl(route)),
                                             headers, QJsonDocument(body).toJson()));
        };
        const auto created = post(u"/createDailySession"_s, (**_backend).demoToken(), {{u"user_id"_s, userId()}});
        const auto sessionId = QJsonDocument::fromJson(created.body)
                                   .object()
                                   .value(u"session"_s)
                                   .toObject()
                                   .value(u"session_id"_s)
                                   .toString();
        // An empty id would not belong to anyone, and the 403 below would then prove nothing about
        // owners.
        QVERIFY(!sessionId.isEmpty());

        // Issued by the same backend, so the token itself is in order and the refusal has to come
        // from the session's owner.
        const auto intruder = asGuest ? QString()
                                      : (**_backend).tokens().issue(u"someone-else"_s, u"else@tovana.dev"_s);
        // Holds the fields of all four routes at once, so one body can be sent to each.
        const QJsonObject body{{sessionKey, sessionId},
                               {u"message"_s, u"not yours"_s},
                               {u"saved"_s, true},
                               {u"timestamp"_s, u"1700000000.0"_s},
                               {u"message_id"_s, u"m-1"_s}};
        QCOMPARE(post(path, intruder, body).statusCode, 403);
        // The status alone could hide a message stored before the refusal, so the backend's own
        // list is checked too.
        QVERIFY((**_backend).area<standin::ChatArea>()->messages.isEmpty());

        // Its owner goes through; a session nobody used becomes the first writer's.
        if (!asGuest) {
            auto own = body;
            own.insert(u"user_id"_s, userId());
            QCOMPARE(post(path, (**_backend).demoToken(), own).statusCode, 200);
            auto fresh = body;
            // insert() replaces the value already under the key, so only the session differs from
            // the refused body; the same token now gets 200.
            fresh.insert(sessionKey, u"unused-session"_s);
            QCOMPARE(post(path, intruder, fresh).statusCode, 200);
        }
    }

    // The stand-in's signing key outlives a restart unless it is rotated.
    void signingKeyFile()
    {
        QTemporaryDir dir;
        // Lies in a folder that does not exist yet, so creating the key has to create the folder
        // as well.
        const auto path = dir.filePath(u"data/signing.key"_s);
        const auto first = standin::TokenIssuer::loadOrCreateKey(path, false);
        QVERIFY(first && first->size() == 32);
        // Masks out all but the read bits for group and others; nothing may be left, as whoever
        // reads the key could sign tokens.
        QCOMPARE(QFile(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
        QCOMPARE(standin::TokenIssuer::loadOrCreateKey(path, false), first);

        standin::TokenIssuer before;
        before.setKey(*first);
        const auto token = before.issue(userId(), u"demo@tovana.dev"_s);
        // A separate issuer given the key from the file plays the restart: it shares nothing else
        // with the one that signed the token.
        standin::TokenIssuer restarted;
        restarted.setKey(*standin::TokenIssuer::loadOrCreateKey(path, false));
        QVERIFY(restarted.verify(token));

        const auto rotated = standin::TokenIssuer::loadOrCreateKey(path, true);
        QVERIFY(rotated && *rotated != *first);
        restarted.setKey(*rotated);
        // Replacing the key ends the tokens signed with the old one, so people signed in before a
        // rotation have to sign in again.
        QVERIFY(!restarted.verify(token));
        // The new key must also have been written to the file; otherwise the next start would
        // bring the old one back.
        QCOMPARE(standin::TokenIssuer::loadOrCreateKey(path, false), rotated);
    }
};

// Runs on a core application without a display: the tasks, timers and requests need its event loop
// but no window.
QTEST_GUILESS_MAIN(TestChatSessions)
#include "tst_chat_sessions.moc"
