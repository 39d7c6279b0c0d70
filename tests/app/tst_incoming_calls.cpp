#include "call_startup.h"
#include "incoming_call_panel_state.h"

#include "conversation_parts_fixture.h"
#include "qml_load_helper.h"
#include "routes_calls.h"
#include "routes_direct_messages.h"
#include "routes_video_matchmaking.h"

#include "design/tovana_theme.h"
#include "directcall/call_service.h"
#include "directcall/desktop_incoming_call_source.h"
#include "foundation/toast_hub.h"
#include "messages/chime_messaging_service.h"
#include "messages/dm_service.h"

#include <QFile>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

// The desktop's incoming calls end to end: the stand-in rings over the
// realtime socket, the app's panel shows the caller, and its answers reach
// the backend through the call service.
class TestIncomingCalls : public QObject
{
    Q_OBJECT

    std::unique_ptr<ConversationPartsFixture> f;

    [[nodiscard]] standin::CallsArea &area() { return *f->backend->area<standin::CallsArea>(); }
    [[nodiscard]] DesktopIncomingCallSource &panel()
    {
        return *qobject_cast<DesktopIncomingCallSource *>(f->services.root().incomingCallSource());
    }

private slots:
    void init()
    {
        f = std::make_unique<ConversationPartsFixture>();
        auto &root = f->services.root();
        root.setMessagingSocket(std::make_shared<ChimeMessagingService>(f->services.clock(), DMService::instance()));
        startCallService(root);
        root.callService()->init();
        QVERIFY(awaitInVirtualTime(f->services.clock(), root.messagingSocket()->connect(f->backend->demoToken())));
    }
    void cleanup()
    {
        auto &root = f->services.root();
        root.setCallService(nullptr);
        root.setIncomingCallSource(nullptr);
        root.setMessagingSocket(nullptr);
        f.reset();
    }

    void ringAcceptAndEnd_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("accept") << u"accept"_s;
        QTest::newRow("decline") << u"decline"_s;
        QTest::newRow("caller hangs up") << u"cancel"_s;
    }
    void ringAcceptAndEnd()
    {
        QFETCH(QString, answer);
        IncomingCallPanelState state;
        state.setServices(&f->services.root());

        const auto callId = area().ring(f->other(), f->me(), u"audio"_s);
        QVERIFY(f->runUntil([&] { return state.ringing(); }));
        QCOMPARE(state.callerName(), u"Jamie Rivers"_s);
        QCOMPARE(state.title(), u"Incoming audio call"_s);
        QCOMPARE(panel().callId(), callId);

        if (answer == u"accept"_s) {
            state.accept();
            QVERIFY(f->runUntil([&] { return f->navigator().topPage() == CallService::kCallPage; }));
            const auto arguments = f->navigator().routes().constLast().arguments;
            QCOMPARE(arguments.value(u"isAudioOnly"_s), QVariant(true));
            QCOMPARE(arguments.value(u"partnerName"_s), QVariant(u"Jamie Rivers"_s));
            QCOMPARE(area().call(callId)->status, u"answered"_s);
        } else if (answer == u"decline"_s) {
            state.decline();
            QVERIFY(f->runUntil([&] { return area().call(callId)->status == u"declined"_s; }));
        } else {
            // The caller's cancel reaches the panel over the socket.
            QVERIFY(awaitInVirtualTime(f->services.clock(), [](QString id, QString token) -> QCoro::Task<bool> {
                CallApiService api(AppServices::current());
                co_return co_await api.cancelCall(id, token);
            }(callId, f->backend->secondToken())));
            QVERIFY(f->runUntil([&] { return !state.ringing(); }));
            QCOMPARE(area().call(callId)->status, u"cancelled"_s);
        }
        QVERIFY(!state.ringing());
        QCOMPARE(f->navigator().depth(), answer == u"accept"_s ? 2 : 1);
    }

    // Across the seam of an outage, the socket and a ring: the backend goes
    // down and comes back, the socket reconnects by itself (nobody opens a
    // screen), and a call the other person then places rings here.
    void afterAnOutageTheSocketIsBackAndACallRings()
    {
        IncomingCallPanelState state;
        state.setServices(&f->services.root());
        auto *socket = f->services.root().messagingSocket();
        QSignalSpy back(socket, &ChimeMessagingService::reconnected);
        // The two people talk, as callers do: this person wrote to the caller.
        auto *messages = f->backend->area<standin::DirectMessagesArea>();
        messages->post(messages->directChannel(f->me(), f->other()), f->me(), u"Hi!"_s);

        f->backend->setDown(true);
        QVERIFY(f->runUntil([&] { return !socket->isConnected(); }));
        QVERIFY(advanceInSteps(f->services.clock(), 10'000, 1000));
        QVERIFY(!socket->isConnected());
        f->backend->setDown(false);
        // Within the longest wait between attempts, in virtual time.
        QVERIFY(advanceInSteps(f->services.clock(), 60'000, 250, [&] { return socket->isConnected(); }));
        QVERIFY(socket->isConnected());
        QCOMPARE(back.size(), 1);

        // The other person's app places the call through the backend.
        auto placing = [](QString callee, QString token) -> QCoro::Task<std::optional<QJsonObject>> {
            CallApiService api(AppServices::current());
            co_return co_await api.initiateCall(u"video"_s, callee, token);
        }(f->me(), f->backend->secondToken());
        const auto placed = awaitInVirtualTime(f->services.clock(), std::move(placing));
        QVERIFY(placed);
        QVERIFY(f->runUntil([&] { return state.ringing(); }));
        QCOMPARE(panel().callId(), placed->value(u"call_id"_s).toString());
        QCOMPARE(state.title(), u"Incoming video call"_s);
    }

    // A call that comes while another rings is a missed call the person
    // hears of: the first keeps ringing, the second's caller is let go.
    void aSecondRingIsAMissedCall()
    {
        IncomingCallPanelState state;
        state.setServices(&f->services.root());
        QSignalSpy toasts(&f->services.root().toastHub(), &ToastHub::toastRequested);
        const auto first = area().ring(f->other(), f->me(), u"video"_s);
        QVERIFY(f->runUntil([&] { return state.ringing(); }));
        const auto second = area().ring(standin::VideoMatchmakingArea::kScriptedPartnerId, f->me(), u"audio"_s);
        QVERIFY(f->runUntil([&] { return area().call(second)->status == u"declined"_s; }));
        QCOMPARE(toasts.size(), 1);
        QVERIFY(toasts.first().first().toString().startsWith(
            CallService::kMissedCallFromText.arg(standin::VideoMatchmakingArea::kScriptedPartnerName)));
        QVERIFY(state.ringing());
        QCOMPARE(panel().callId(), first);
        QCOMPARE(area().call(first)->status, u"ringing"_s);
    }

    // A call told twice with different callers is one caller to the panel
    // and to the call service: the first that named them, here the "missed"
    // one while another call rang, which the service already reported.
    void thePanelAndTheServiceNameTheSameCaller()
    {
        IncomingCallPanelState state;
        state.setServices(&f->services.root());
        QSignalSpy toasts(&f->services.root().toastHub(), &ToastHub::toastRequested);
        panel().present(IncomingCallSource::body(u"c-1"_s, u"Bob"_s, QString(), u"video"_s));
        panel().present(IncomingCallSource::body(u"c-2"_s, u"Ann"_s, QString(), u"audio"_s));
        QCOMPARE(toasts.size(), 1);
        QVERIFY(toasts.first().first().toString().startsWith(CallService::kMissedCallFromText.arg(u"Ann"_s)));
        state.decline();

        panel().present(IncomingCallSource::body(u"c-2"_s, u"Zed"_s, u"https://example.invalid/z.png"_s, u"video"_s));
        QVERIFY(state.ringing());
        QCOMPARE(state.callerName(), u"Ann"_s);
        QCOMPARE(state.callerAvatar(), QString());
        QCOMPARE(state.title(), u"Incoming audio call"_s);
    }

    // The caller names their picture: the panel shows it only from the
    // backend's own hosts.
    void theCallersPictureComesFromTheBackendOnly_data()
    {
        QTest::addColumn<QString>("avatar");
        QTest::addColumn<bool>("shown");
        QTest::newRow("own") << u"{origin}/media/avatars/jamie.svg"_s << true;
        QTest::newRow("other host") << u"https://tracker.example/p.png"_s << false;
        QTest::newRow("file") << u"file:///etc/passwd"_s << false;
        QTest::newRow("script") << u"javascript:alert(1)"_s << false;
    }
    void theCallersPictureComesFromTheBackendOnly()
    {
        QFETCH(QString, avatar);
        QFETCH(bool, shown);
        avatar.replace(u"{origin}"_s, f->backend->origin());
        IncomingCallPanelState state;
        state.setServices(&f->services.root());
        panel().present(IncomingCallSource::body(u"c-1"_s, u"Jamie"_s, avatar, u"video"_s));
        QVERIFY(state.ringing());
        QCOMPARE(state.callerAvatar(), shown ? avatar : QString());
    }

    // The panel loads offscreen without warnings, shows the caller and
    // answers with its buttons.
    void panelLoads()
    {
        // Over a page, as the root window holds it.
        QTemporaryDir dir;
        QFile file(dir.filePath(u"Host.qml"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("import QtQuick\nimport Tovana.App\n"
                   "Item { width: 800; height: 600; property alias panel: panel; IncomingCallPanel { id: panel } }\n");
        file.close();
        QmlLoadHelper qml;
        auto *host = qml.load(QUrl::fromLocalFile(file.fileName()));
        QVERIFY(host);
        auto *view = host->property("panel").value<QObject *>();
        QVERIFY(view);
        area().ring(f->other(), f->me(), u"video"_s);
        QVERIFY(f->runUntil([&] { return view->property("opened").toBool(); }));
        QTest::qWait(300);
        if (const auto shots = qEnvironmentVariable("TOVANA_GRAB_DIR"); !shots.isEmpty())
            qml.window()->grabWindow().save(shots + u"/incoming-call-panel.png"_s);
        auto *content = qobject_cast<QQuickItem *>(view->property("contentItem").value<QObject *>());
        QVERIFY(content);
        QCOMPARE(itemByName(content, u"callerName"_s)->property("text").toString(), u"Jamie Rivers"_s);
        QCOMPARE(itemByName(content, u"callTitle"_s)->property("text").toString(), u"Incoming video call"_s);
        // The tab bar stays clear and nothing under the panel shows through
        // it, in either palette.
        QVERIFY(view->property("y").toReal() >= TovanaTheme::homeHeaderHeight());
        auto *background = qobject_cast<QQuickItem *>(view->property("background").value<QObject *>());
        QVERIFY(background);
        QCOMPARE(background->property("color").value<QColor>().alphaF(), 1.0);
        const auto modal = background->property("color").value<QColor>();
        QVERIFY(modal == TovanaTheme::token(TovanaTheme::Token::ModalBg, true)
                || modal == TovanaTheme::token(TovanaTheme::Token::ModalBg, false));
        QVERIFY(QMetaObject::invokeMethod(itemByName(content, u"declineButton"_s), "pressed"));
        QVERIFY(f->runUntil([&] { return !view->property("opened").toBool(); }));
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }
};

QTEST_MAIN(TestIncomingCalls)
#include "tst_incoming_calls.moc"
