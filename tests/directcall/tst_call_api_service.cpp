/*
 * Drives the call requests and their reply parsers against the fixture's backend, checking
 * accepted statuses, parsed fields, toasts and what was sent. Qt Test runs each slot with a
 * matching _data slot once per row, and every run gets its own fixture. Request coroutines go
 * through settle, which turns them into plain results on the fixture's clock. statusReplies and
 * answerNeedsCredentials call the parsers directly on JSON built here, while statusTable scripts a
 * reply and callRoad lets the backend keep the call's state between requests.
 */
#include "call_api_service.h"

#include "call_fixture.h"

#include <QJsonDocument>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

namespace {
// Counts as well-formed for both reply parsers. Rows and tests that expect success build on it, so
// a change that made it unparsable would fail them for a reason unrelated to what they check.
QJsonObject credentials()
{
    const QJsonObject placement{{u"AudioHostUrl"_s, u"wss://a"_s},
                                {u"AudioFallbackUrl"_s, u"wss://a"_s},
                                {u"SignalingUrl"_s, u"wss://a"_s},
                                {u"TurnControlUrl"_s, u"wss://a"_s}};
    return {{u"meeting"_s,
             QJsonObject{{u"MeetingId"_s, u"m-1"_s}, {u"MediaRegion"_s, u"local"_s}, {u"MediaPlacement"_s, placement}}},
            {u"attendee"_s, QJsonObject{{u"AttendeeId"_s, u"a-1"_s}, {u"JoinToken"_s, u"secret"_s}}}};
}
QByteArray bytes(const QJsonObject &json)
{
    return QJsonDocument(json).toJson(QJsonDocument::Compact);
}
} // namespace

class TestCallApiService : public QObject
{
    Q_OBJECT

    std::unique_ptr<CallFixture> f;

    // Blocks the test until the coroutine has finished and hands back its result, an optional or a
    // bool depending on the request. It runs on the fixture's clock, so it can only be used while
    // f is set.
    template<typename T>
    T settle(QCoro::Task<T> task)
    {
        return awaitInVirtualTime(f->services.clock(), std::move(task));
    }

private slots:
    // Runs before every data row, not just once per slot, so scripted replies, recorded requests
    // and toasts from one row can't reach the next.
    void init() { f = std::make_unique<CallFixture>(); }
    void cleanup() { f.reset(); }

    // Which answer statuses count: 201 only for initiate.
    void statusTable_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("accepted");
        // Five operations with three statuses each give 15 rows, and the single 409 row below
        // makes 16.
        for (const auto &operation : {u"initiate"_s, u"status"_s, u"answer"_s, u"decline"_s, u"cancel"_s}) {
            QTest::addRow("%s 200", qPrintable(operation)) << operation << 200 << true;
            // The expected value is the comparison itself: true in the initiate row, false in the
            // other four.
            QTest::addRow("%s 201", qPrintable(operation)) << operation << 201 << (operation == u"initiate"_s);
            QTest::addRow("%s 202", qPrintable(operation)) << operation << 202 << false;
        }
        // The reply still carries the full success body, so a refusal here can come only from the
        // status.
        QTest::addRow("answer 409") << u"answer"_s << 409 << false;
    }
    void statusTable()
    {
        QFETCH(QString, operation);
        QFETCH(int, status);
        QFETCH(bool, accepted);

        CallApiService api(f->services.root());
        const auto token = f->backend->demoToken();
        // A body every operation could take as a success.
        const auto body = bytes({{u"call_id"_s, u"c-1"_s},
                                 {u"status"_s, u"ringing"_s},
                                 {u"room_id"_s, u"r-1"_s},
                                 {u"chime_credentials"_s, credentials()}});
        // Only status carries the call id in its path and is read with GET; the others are POSTs
        // named after the operation, so decline goes to /call/decline.
        const auto path = operation == u"status"_s ? u"/call/status/c-1"_s : u"/call/"_s + operation;
        f->backend.http().script(operation == u"status"_s ? "GET" : "POST", path,
                                 standin::Response::text(body, status, "application/json"));
        bool ok = false;
        // The first three requests return an optional record and count as accepted when it holds a
        // value; decline and cancel return a plain bool.
        if (operation == u"initiate"_s)
            ok = settle(api.initiateCall(u"video"_s, f->other(), token)).has_value();
        else if (operation == u"status"_s)
            ok = settle(api.getCallStatus(u"c-1"_s, token)).has_value();
        else if (operation == u"answer"_s)
            ok = settle(api.answerCall(u"c-1"_s, token)).has_value();
        else if (operation == u"decline"_s)
            ok = settle(api.declineCall(u"c-1"_s, token));
        else
            ok = settle(api.cancelCall(u"c-1"_s, token));
        QCOMPARE(ok, accepted);
        // Exactly one request also for refused statuses: a refusal must not lead to a retry, and
        // the scripted path must really have been asked.
        QCOMPARE(f->backend.http().requestsTo(path).size(), 1);
    }

    // Most rows change a copy of one good reply. Where record is false the last three columns are
    // fillers, as the test returns before reading them.
    void statusReplies_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<bool>("record");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<bool>("terminal");
        QTest::addColumn<bool>("hasRoom");

        // Has no credentials at all and still parses, so a status reply can do without them.
        const QJsonObject answered{{u"call_id"_s, u"c"_s}, {u"status"_s, u"answered"_s}, {u"room_id"_s, u"r"_s}};
        QTest::newRow("answered with room") << answered << true << true << true << true;
        auto noRoom = answered;
        // Explicit nulls count as absent: the record survives and only the room is gone.
        noRoom.insert(u"room_id"_s, QJsonValue::Null);
        noRoom.insert(u"chime_credentials"_s, QJsonValue::Null);
        QTest::newRow("null room and credentials") << noRoom << true << true << true << false;
        auto badCredentials = answered;
        // Credentials that are present but malformed reject the whole record, unlike null ones.
        badCredentials.insert(u"chime_credentials"_s, QJsonObject{{u"meeting"_s, 3}});
        QTest::newRow("malformed credentials") << badCredentials << false << false << false << false;
        auto goodCredentials = answered;
        goodCredentials.insert(u"chime_credentials"_s, credentials());
        QTest::newRow("credentials") << goodCredentials << true << true << true << true;
        auto noId = answered;
        noId.remove(u"call_id"_s);
        QTest::newRow("no call id") << noId << false << false << false << false;
        auto numberStatus = answered;
        numberStatus.insert(u"status"_s, 3);
        QTest::newRow("status not text") << numberStatus << false << false << false << false;
        QTest::newRow("still ringing") << QJsonObject{{u"call_id"_s, u"c"_s}, {u"status"_s, u"ringing"_s}} << true
                                       << false << false << false;
        // These three end the call without an answer, so terminal is true while answered stays
        // false.
        for (const auto &status : {u"declined"_s, u"cancelled"_s, u"timed_out"_s})
            QTest::addRow("%s", qPrintable(status))
                << QJsonObject{{u"call_id"_s, u"c"_s}, {u"status"_s, status}} << true << false << true << false;
    }
    void statusReplies()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(bool, record);
        QFETCH(bool, answered);
        QFETCH(bool, terminal);
        QFETCH(bool, hasRoom);

        const auto status = CallStatusResponse::fromJson(reply);
        QCOMPARE(status.has_value(), record);
        // Rows that expect no record end here; going on would dereference an empty optional.
        if (!status)
            return;
        QCOMPARE(status->isAnswered(), answered);
        QCOMPARE(status->isTerminal(), terminal);
        QCOMPARE(status->roomId.has_value(), hasRoom);
    }

    // Unlike a status reply, an answer reply without credentials is no record, even with its call
    // id and room present.
    void answerNeedsCredentials()
    {
        const QJsonObject answer{{u"call_id"_s, u"c"_s}, {u"room_id"_s, u"r"_s}};
        QVERIFY(!CallAnswerResponse::fromJson(answer));
        auto withCredentials = answer;
        withCredentials.insert(u"chime_credentials"_s, credentials());
        const auto parsed = CallAnswerResponse::fromJson(withCredentials);
        QVERIFY(parsed);
        QCOMPARE(parsed->roomId, u"r"_s);
    }

    // The whole road against the stand-in: ring, answer, read, and a
    // second answer of the same call refused. A conversation rings the
    // other person only once they have written in it; before, the refusal
    // says why.
    void callRoad()
    {
        CallApiService api(f->services.root());
        auto &channel = f->messages().directChannel(f->backend->demo().userId, f->other());
        f->messages().post(channel, f->backend->demo().userId, u"Hi, we met in the park"_s);
        // Only the demo account has written so far, so this first attempt is refused; the other
        // person's message below is what lets the second one through.
        QVERIFY(!settle(api.initiateCall(u"audio"_s, f->other(), f->backend->demoToken())));
        QCOMPARE(f->toastTexts(), QStringList{CallApiService::kNotReachableText});
        f->messages().post(channel, f->other(), u"Hi!"_s);
        const auto reply = settle(api.initiateCall(u"audio"_s, f->other(), f->backend->demoToken()));
        QVERIFY(reply);
        const auto callId = reply->value(u"call_id"_s).toString();
        QCOMPARE(settle(api.getCallStatus(callId, f->backend->demoToken()))->status, u"ringing"_s);

        // The second token belongs to the callee, while the demo token stays with the caller
        // throughout.
        const auto answer = settle(api.answerCall(callId, f->backend->secondToken()));
        QVERIFY(answer);
        const auto status = settle(api.getCallStatus(callId, f->backend->demoToken()));
        QVERIFY(status->isAnswered());
        // Caller and callee must learn the same room, or they would join different calls.
        QCOMPARE(status->roomId, answer->roomId);
        QVERIFY(!settle(api.answerCall(callId, f->backend->secondToken())));
        // Once answered, the call can't be cancelled by its caller either.
        QVERIFY(!settle(api.cancelCall(callId, f->backend->demoToken())));
    }

    // A call id that would leave its path segment is never sent.
    void unsafeCallIdIsNotSent()
    {
        CallApiService api(f->services.root());
        // Drops whatever was recorded earlier, so the emptiness check below speaks for this one
        // call.
        f->backend.http().clearRequests();
        // Placed after /call/status/, this id would resolve to /call/friends, a different
        // endpoint.
        QVERIFY(!settle(api.getCallStatus(u"../friends"_s, f->backend->demoToken())));
        QVERIFY(f->backend.http().requests().isEmpty());
    }

    // Offline: initiate and answer say so, the others stay silent.
    void offline_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("toast");
        QTest::newRow("initiate") << u"initiate"_s << true;
        QTest::newRow("answer") << u"answer"_s << true;
        QTest::newRow("status") << u"status"_s << false;
        QTest::newRow("decline") << u"decline"_s << false;
        QTest::newRow("cancel") << u"cancel"_s << false;
    }
    void offline()
    {
        QFETCH(QString, operation);
        QFETCH(bool, toast);
        f->connectivity->setOnline(false);
        f->backend.http().clearRequests();
        CallApiService api(f->services.root());
        const auto token = f->backend->demoToken();
        // Starts at the value the check below rejects, so only a request that reports failure can
        // pass.
        bool ok = true;
        if (operation == u"initiate"_s)
            ok = settle(api.initiateCall(u"video"_s, f->other(), token)).has_value();
        else if (operation == u"answer"_s)
            ok = settle(api.answerCall(u"c-1"_s, token)).has_value();
        else if (operation == u"status"_s)
            ok = settle(api.getCallStatus(u"c-1"_s, token)).has_value();
        else if (operation == u"decline"_s)
            ok = settle(api.declineCall(u"c-1"_s, token));
        else
            ok = settle(api.cancelCall(u"c-1"_s, token));
        QVERIFY(!ok);
        // Compares the whole list, so a silent operation must leave no toast and the other two
        // exactly one.
        QCOMPARE(f->toastTexts(), toast ? QStringList{u"No Internet Connection"_s} : QStringList());
        QVERIFY(f->backend.http().requests().isEmpty());
    }
};

// The moc include has to follow because the Q_OBJECT class is defined in this source file rather
// than in a header.
QTEST_MAIN(TestCallApiService)
#include "tst_call_api_service.moc"
