#include "call_service.h"

#include "call_fixture.h"
#include "outgoing_call_controller.h"

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

namespace {
// What ends an outgoing call that nobody answers.
enum class Ending { RingTimeout, CalleeDeclines, BackendCancels, BackendTimesOut, EndButton };
// What ends the ring of a call the callee answers in its last moment.
enum class RingEnd { TimeOut, EndButton };
} // namespace
Q_DECLARE_METATYPE(Ending)
Q_DECLARE_METATYPE(RingEnd)

class TestCallService : public QObject
{
    Q_OBJECT

    std::unique_ptr<CallFixture> f;

    // The demo account in its conversation with that person, who has
    // written in it, as the header would place a call from it.
    QString openConversation(const QString &otherId)
    {
        auto &channel = f->messages().directChannel(f->me(), otherId);
        f->messages().post(channel, otherId, u"Hi!"_s);
        const auto channelId = channel.channelId;
        f->navigator().push(u"DmChatScreen"_s, {{u"channelId"_s, channelId}});
        return channelId;
    }
    [[nodiscard]] int requestsTo(const QString &path) const { return f->backend.http().requestsTo(path).size(); }
    // Lets a span of virtual time pass with the loopback traffic it brings.
    void pass(qint64 ms) { QVERIFY(advanceInSteps(f->services.clock(), ms, 250)); }

    // Runs a request to its end without moving virtual time: a timer due
    // later cannot fire while it is out.
    template<typename T>
    T settleNow(QCoro::Task<T> task)
    {
        TaskProbe<T> probe(std::move(task));
        [&] { QVERIFY(probe.wait()); }();
        return probe.result();
    }
    // The callee's answer, as their app sends it.
    std::optional<CallAnswerResponse> answerAsCallee(const QString &callId)
    {
        return settleNow([](QString id, QString token) -> QCoro::Task<std::optional<CallAnswerResponse>> {
            CallApiService api(AppServices::current());
            co_return co_await api.answerCall(id, token);
        }(callId, f->backend->secondToken()));
    }

private slots:
    void init() { f = std::make_unique<CallFixture>(); }
    void cleanup() { f.reset(); }

    // Every unanswered end leaves one call message and sends cancel only
    // for the ring time-out and the end button.
    void unansweredCall_data()
    {
        QTest::addColumn<Ending>("ending");
        QTest::addColumn<bool>("failingPolls");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("cancelSent");
        QTest::newRow("ring time-out") << Ending::RingTimeout << false << u"missed"_s << true;
        QTest::newRow("polls failing, ring time-out") << Ending::RingTimeout << true << u"missed"_s << true;
        QTest::newRow("callee declines") << Ending::CalleeDeclines << false << u"missed"_s << false;
        QTest::newRow("backend cancels") << Ending::BackendCancels << false << u"cancelled"_s << false;
        QTest::newRow("backend times out") << Ending::BackendTimesOut << false << u"cancelled"_s << false;
        QTest::newRow("end button") << Ending::EndButton << false << u"cancelled"_s << true;
    }
    void unansweredCall()
    {
        QFETCH(Ending, ending);
        QFETCH(bool, failingPolls);
        QFETCH(QString, status);
        QFETCH(bool, cancelSent);

        const auto channelId = openConversation(f->other());
        if (ending == Ending::BackendTimesOut)
            f->area().ringTimeoutMs = 10'000;
        if (failingPolls)
            f->area().statusFailure = 500;
        const auto callId = f->call(f->other(), channelId, CallApiService::kAudio);
        QVERIFY(!callId.isEmpty());
        QCOMPARE(f->navigator().pageNames(),
                 (QStringList{u"ChatHomeWrapper"_s, u"DmChatScreen"_s, CallService::kRingPage}));
        QCOMPARE(f->navigator().routes().constLast().arguments.value(u"isAudio"_s), QVariant(true));
        QVERIFY(f->calls->isPolling());
        // It rings a while, asking for the call's status every 2 s.
        QVERIFY(f->runUntil([&] { return f->area().statusReads.value(callId) >= 2; }));
        QVERIFY(f->services.clock().nowMs() - f->area().call(callId)->createdAtMs < 5'000);

        auto &backendCall = f->area().calls[callId];
        if (ending == Ending::CalleeDeclines)
            backendCall.status = u"declined"_s;
        else if (ending == Ending::BackendCancels)
            backendCall.status = u"cancelled"_s;
        if (ending == Ending::EndButton) {
            OutgoingCallController ringScreen;
            ringScreen.setServices(&f->services.root());
            ringScreen.setCallId(callId);
            ringScreen.end();
            ringScreen.end();
        }
        QVERIFY(f->runUntil([&] { return f->navigator().depth() == 2 && f->callMessages(channelId).size() == 1; }));
        QVERIFY(!f->calls->isPolling());
        QVERIFY(!f->calls->isRingTimerActive());
        QVERIFY(f->calls->outgoingCallId().isEmpty());
        // Nothing more comes of it later: no second message, no extra pop.
        pass(40'000);
        const auto written = f->callMessages(channelId);
        QCOMPARE(written.size(), 1);
        QCOMPARE(written.constFirst().status, status);
        QCOMPARE(written.constFirst().callType, u"audio"_s);
        QCOMPARE(written.constFirst().durationSeconds, 0);
        QCOMPARE(f->area().cancels.size(), cancelSent ? 1 : 0);
        QCOMPARE(f->navigator().pageNames(), (QStringList{u"ChatHomeWrapper"_s, u"DmChatScreen"_s}));
    }

    // An answer opens the call screen in direct-call mode above the first
    // route, audio-only for an audio call, and writes nothing.
    void answeredCall_data()
    {
        QTest::addColumn<QString>("type");
        QTest::newRow("video") << CallApiService::kVideo;
        QTest::newRow("audio") << CallApiService::kAudio;
    }
    void answeredCall()
    {
        QFETCH(QString, type);
        f->area().samReply = standin::CallsArea::SamReply::Answer;
        const auto channelId = openConversation(f->sam());
        const auto callId = f->call(f->sam(), channelId, type);
        QVERIFY(f->runUntil([&] { return f->navigator().topPage() == CallService::kCallPage; }));
        QCOMPARE(f->navigator().pageNames(), (QStringList{u"ChatHomeWrapper"_s, CallService::kCallPage}));
        const auto arguments = f->navigator().routes().constLast().arguments;
        QCOMPARE(arguments.value(u"isDMCall"_s), QVariant(true));
        QCOMPARE(arguments.value(u"isAudioOnly"_s), QVariant(type == CallApiService::kAudio));
        QCOMPARE(arguments.value(u"partnerName"_s), QVariant(u"Sam Stone"_s));
        QCOMPARE(arguments.value(u"roomId"_s).toString(), f->area().call(callId)->roomId);
        QVERIFY(!f->calls->isPolling());
        pass(40'000);
        QVERIFY(f->callMessages(channelId).isEmpty());
        QCOMPARE(f->area().cancels.size(), 0);
        QCOMPARE(f->navigator().topPage(), CallService::kCallPage);
    }

    // The callee answers in the ring's last moment, over the stand-in's real
    // sockets. An answer the backend took before the caller's cancel is a
    // call on both sides: the caller joins the callee's room (after the end
    // button with a word) and writes nothing. A cancel the backend took
    // first refuses the late answer, and the caller writes its message.
    void lastMomentAnswer_data()
    {
        QTest::addColumn<RingEnd>("end");
        QTest::addColumn<bool>("answerFirst");
        QTest::newRow("answer, then the time-out") << RingEnd::TimeOut << true;
        QTest::newRow("time-out, then the answer") << RingEnd::TimeOut << false;
        QTest::newRow("answer, then the end button") << RingEnd::EndButton << true;
        QTest::newRow("end button, then the answer") << RingEnd::EndButton << false;
    }
    void lastMomentAnswer()
    {
        QFETCH(RingEnd, end);
        QFETCH(bool, answerFirst);
        const auto channelId = openConversation(f->other());
        const auto callId = f->call(f->other(), channelId);
        QVERIFY(!callId.isEmpty());
        const auto ringStart = f->services.clock().nowMs();
        // It rings to its 28th second, and that second's poll still found it ringing.
        pass(28'000);
        QVERIFY(QTest::qWaitFor([&] { return f->area().statusReads.value(callId) >= 14; }, kRealTimeLimitMs));
        QCOMPARE(f->area().call(callId)->status, u"ringing"_s);
        f->services.clock().advance(ringStart + 29'000 - f->services.clock().nowMs());

        std::optional<CallAnswerResponse> answer;
        if (answerFirst)
            answer = answerAsCallee(callId);
        // The ring ends before any poll could see an answer.
        if (end == RingEnd::TimeOut) {
            f->services.clock().advance(ringStart + CallService::kRingTimeoutMs - f->services.clock().nowMs());
        } else {
            OutgoingCallController ringScreen;
            ringScreen.setServices(&f->services.root());
            ringScreen.setCallId(callId);
            ringScreen.end();
        }
        QVERIFY(f->calls->outgoingCallId().isEmpty());
        if (!answerFirst) {
            QVERIFY(QTest::qWaitFor([&] { return f->area().cancels.contains(callId); }, kRealTimeLimitMs));
            answer = answerAsCallee(callId);
        }
        QCOMPARE(answer.has_value(), answerFirst);

        const auto settled = [&] {
            return f->navigator().topPage() == CallService::kCallPage || !f->callMessages(channelId).isEmpty();
        };
        QVERIFY(QTest::qWaitFor(settled, kRealTimeLimitMs));
        pass(35'000);
        if (answerFirst) {
            QCOMPARE(f->navigator().pageNames(), (QStringList{u"ChatHomeWrapper"_s, CallService::kCallPage}));
            const auto arguments = f->navigator().routes().constLast().arguments;
            QCOMPARE(arguments.value(u"roomId"_s).toString(), answer->roomId);
            QCOMPARE(arguments.value(u"isDMCall"_s), QVariant(true));
            QVERIFY(f->callMessages(channelId).isEmpty());
            QCOMPARE(f->toastTexts(), end == RingEnd::EndButton
                                          ? QStringList{CallService::kAnsweredAsYouEndedByText.arg(u"Sam Stone"_s)}
                                          : QStringList());
        } else {
            QCOMPARE(f->navigator().pageNames(), (QStringList{u"ChatHomeWrapper"_s, u"DmChatScreen"_s}));
            const auto written = f->callMessages(channelId);
            QCOMPARE(written.size(), 1);
            QCOMPARE(written.constFirst().status, end == RingEnd::TimeOut ? u"missed"_s : u"cancelled"_s);
            QCOMPARE(f->area().call(callId)->status, u"cancelled"_s);
        }
        QVERIFY(!f->calls->isPolling());
    }

    // The ring screen goes by its own route: a page opened above it stays.
    void ringScreenClosesUnderAnotherPage()
    {
        const auto channelId = openConversation(f->other());
        const auto callId = f->call(f->other(), channelId);
        f->navigator().push(u"ContactProfileScreen"_s);
        f->area().calls[callId].status = u"declined"_s;
        QVERIFY(f->runUntil([&] { return f->navigator().depth() == 3; }));
        QCOMPARE(f->navigator().pageNames(),
                 (QStringList{u"ChatHomeWrapper"_s, u"DmChatScreen"_s, u"ContactProfileScreen"_s}));
        pass(3'000);
        QCOMPARE(f->navigator().depth(), 3);
    }

    // An answer without a room closes the ring screen with an error rather
    // than leaving it up with an end button that ends nothing.
    void answerWithoutRoom()
    {
        f->area().samReply = standin::CallsArea::SamReply::Answer;
        f->area().answerWithoutRoom = true;
        const auto channelId = openConversation(f->sam());
        f->call(f->sam(), channelId);
        QVERIFY(f->runUntil([&] { return f->navigator().depth() == 2; }));
        QCOMPARE(f->navigator().topPage(), u"DmChatScreen"_s);
        QCOMPARE(f->toastTexts(), QStringList{CallService::kNoRoomText});
        QVERIFY(!f->calls->isPolling());
        QVERIFY(!f->calls->isRingTimerActive());
        pass(35'000);
        QVERIFY(f->callMessages(channelId).isEmpty());
    }

    // Incoming: the accept answers and opens the call screen with what the
    // events said of the caller and the call's type.
    void incomingAccept_data()
    {
        QTest::addColumn<bool>("incomingFirst");
        QTest::addColumn<QString>("acceptType");
        QTest::addColumn<bool>("audioOnly");
        QTest::newRow("accept says audio") << false << u"audio"_s << true;
        QTest::newRow("incoming said audio") << true << QString() << true;
        QTest::newRow("never a type") << false << QString() << false;
    }
    void incomingAccept()
    {
        QFETCH(bool, incomingFirst);
        QFETCH(QString, acceptType);
        QFETCH(bool, audioOnly);

        openConversation(f->other());
        const auto callId = f->area().ring(f->other(), f->me(), u"audio"_s);
        if (incomingFirst)
            f->source.emitEvent(IncomingCallSource::kIncoming,
                                IncomingCallSource::body(callId, u"Jamie Rivers"_s, QString(), u"audio"_s));
        QVariantMap accept{{u"id"_s, callId}};
        if (!incomingFirst)
            accept.insert(u"callerName"_s, u"Jamie Rivers"_s);
        if (!acceptType.isEmpty())
            accept.insert(u"extra"_s, QVariantMap{{u"call_type"_s, acceptType}});
        f->source.emitEvent(IncomingCallSource::kAccept, accept);

        QVERIFY(f->runUntil([&] { return f->navigator().topPage() == CallService::kCallPage; }));
        QCOMPARE(f->navigator().depth(), 2);
        const auto arguments = f->navigator().routes().constLast().arguments;
        QCOMPARE(arguments.value(u"isAudioOnly"_s), QVariant(audioOnly));
        QCOMPARE(arguments.value(u"isDMCall"_s), QVariant(true));
        QCOMPARE(arguments.value(u"partnerName"_s), QVariant(u"Jamie Rivers"_s));
        QCOMPARE(f->area().call(callId)->status, u"answered"_s);
        // The call ended after it was taken here declines nothing.
        f->source.emitEvent(IncomingCallSource::kEnded, {{u"id"_s, callId}});
        pumpIdle();
        QCOMPARE(requestsTo(u"/call/decline"_s), 0);
    }

    // An answer the backend refuses says why: the caller's ring ended first
    // (the caller hung up, or their time-out's cancel came first), or the
    // call could not be connected. Nothing opens.
    void refusedAnswerSaysWhy_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("toast");
        QTest::newRow("cancelled") << u"cancelled"_s << 0 << u"Jamie Rivers's call ended before you could answer"_s;
        QTest::newRow("timed out") << u"timed_out"_s << 0 << u"Jamie Rivers's call ended before you could answer"_s;
        QTest::newRow("backend fails") << u"ringing"_s << 500 << CallService::kNoRoomText;
    }
    void refusedAnswerSaysWhy()
    {
        QFETCH(QString, status);
        QFETCH(int, failure);
        QFETCH(QString, toast);
        const auto callId = f->area().ring(f->other(), f->me(), u"video"_s);
        f->source.emitEvent(IncomingCallSource::kIncoming,
                            IncomingCallSource::body(callId, u"Jamie Rivers"_s, QString(), u"video"_s));
        // The caller's cancel reached the backend; its word to this client is still on its way.
        f->area().calls[callId].status = status;
        if (failure)
            f->backend.http().script("POST", u"/call/answer"_s, standin::Response::error(failure, u"Unavailable"_s));
        f->source.emitEvent(IncomingCallSource::kAccept, {{u"id"_s, callId}});
        QVERIFY(f->runUntil([&] { return !f->toastTexts().isEmpty(); }));
        QCOMPARE(f->toastTexts(), QStringList{toast});
        QCOMPARE(f->navigator().depth(), 1);
    }

    void incomingDeclines_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("decline") << IncomingCallSource::kDecline;
        QTest::newRow("ended") << IncomingCallSource::kEnded;
        QTest::newRow("timeout") << IncomingCallSource::kTimeout;
    }
    void incomingDeclines()
    {
        QFETCH(QString, kind);
        const auto callId = f->area().ring(f->other(), f->me(), u"video"_s);
        f->source.emitEvent(kind, {{u"id"_s, callId}});
        QVERIFY(f->runUntil([&] { return f->area().declines.contains(callId); }));
        QCOMPARE(f->area().call(callId)->status, u"declined"_s);
        QCOMPARE(f->navigator().depth(), 1);
    }

    // An id that is no single path segment reaches no request, and a second
    // init listens no twice.
    void eventsAreCheckedAndHeardOnce()
    {
        f->calls->init();
        f->backend.http().clearRequests();
        f->source.emitEvent(IncomingCallSource::kAccept, {{u"id"_s, u"../friends"_s}});
        f->source.emitEvent(IncomingCallSource::kDecline, {{u"id"_s, u"a/b"_s}});
        pumpIdle();
        QVERIFY(f->backend.http().requests().isEmpty());

        const auto callId = f->area().ring(f->other(), f->me(), u"video"_s);
        f->source.emitEvent(IncomingCallSource::kAccept, {{u"id"_s, callId}});
        QVERIFY(f->runUntil([&] { return f->navigator().topPage() == CallService::kCallPage; }));
        pumpIdle();
        QCOMPARE(requestsTo(u"/call/answer"_s), 1);
    }
};

QTEST_MAIN(TestCallService)
#include "tst_call_service.moc"
