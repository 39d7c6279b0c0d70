// The call screen's page over its state: a practice call and a real call on
// a scripted meeting, the connecting and error views, keys with and without
// a focused text field, the end dialog and the page's teardown.
#include "call/call_key_map.h"
#include "design/tv_snack_bar.h"
#include "incall/chat_feature.h"
#include "incall/extension_modal_controller.h"
#include "incall/icebreaker_feature.h"
#include "incall/photo_feature.h"
#include "incall/report_block_feature.h"
#include "incall/video_room_screen_state.h"

#include "call/call_roster.h"
#include "call/early_room_join.h"
#include "call/in_call_message.h"
#include "call/video_room_controller.h"
#include "contrast_probe.h"
#include "foundation/app_services.h"
#include "foundation/env_config.h"
#include "foundation/preferences.h"
#include "foundation/toast_hub.h"
#include "matchmaking/video_chat_flow.h"
#include "platform/app_lifecycle.h"
#include "platform/connectivity.h"
#include "platform/desktop_background.h"
#include "platform/fake_camera_capture.h"
#include "platform/scripted_meeting_platform.h"
#include "platform/wakelock.h"
#include "qml_load_helper.h"
#include "routes_in_call.h"
#include "routes_video_matchmaking.h"
#include "routes_video_rooms.h"
#include "shell/app_navigator.h"
#include "shell/keyboard_shortcut_manager.h"
#include "task_probe.h"
#include "test_backend.h"
#include "test_services.h"

#include <QAbstractItemModelTester>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

namespace {

struct ScreenFixture
{
    ScreenFixture()
    {
        // A photo the call takes keeps a copy in the pictures folder: the
        // person's own stays untouched.
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + u"/.config"_s).toUtf8());
        services.startAnalytics();
        Connectivity::setInstance(connectivity);
        MeetingPlatform::setInstance(platform);
        Wakelock::setInstance(wakelock);
        VideoChatFlow::resetForTesting();
        KeyboardShortcutManager::resetForTesting();
        CameraCapture::setFactory([this](QObject *parent) {
            auto *camera = new FakeCameraCapture(parent);
            camera->startBehaviour = cameraStart;
            if (!hasCamera)
                camera->cameras.clear();
            cameras.append(camera);
            return camera;
        });
        AppNavigator::instance().attach(u"ConnectHomeScreenV2"_s);
        AppNavigator::instance().push(u"VideoRoomScreenV2"_s);
    }
    ~ScreenFixture()
    {
        EarlyRoomJoin::discard();
        MeetingPlatform::setInstance(nullptr);
        Connectivity::setInstance(nullptr);
        Wakelock::setInstance(nullptr);
        CameraCapture::setFactory({});
        qputenv("HOME", oldHome);
        if (oldConfigHome.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", oldConfigHome);
    }
    QVariantMap realArguments()
    {
        awaitInVirtualTime(services.clock(), services.root().preferences().saveUserToken(backend->demoToken()));
        const auto roomId = backend->area<standin::VideoRoomsArea>()->createRoom(
            u"1on1"_s, {backend->demo().userId, backend->second().userId});
        return {{u"roomId"_s, roomId},
                {u"token"_s, backend->demoToken()},
                {u"matchedUserId"_s, backend->second().userId},
                {u"partnerName"_s, u"Sam"_s},
                {u"interests"_s, QStringList{u"make_friends"_s}}};
    }
    QQuickItem *load(QVariantMap arguments)
    {
        if (!arguments.contains(u"width"_s)) {
            arguments.insert(u"width"_s, 1280);
            arguments.insert(u"height"_s, 800);
        }
        root = qobject_cast<QQuickItem *>(qml.loadType(u"Tovana.InCall"_s, u"VideoRoomScreenV2"_s, arguments));
        if (root)
            state = root->property("state").value<VideoRoomScreenState *>();
        return root;
    }
    // Waits for the meeting, then lets Sam in and waits for the roster of two.
    MeetingAttendee sam;
    bool meetSam()
    {
        if (!pumpUntil(services.clock(), [&] { return platform->isMeetingActive() && !state->isConnecting(); }))
            return false;
        sam.attendeeId = u"sam"_s;
        sam.externalUserId = backend->second().userId;
        platform->putAttendee(sam);
        return pumpUntil(services.clock(), [&] { return state->roster()->count() == 2; });
    }

    bool visible(const QString &name) { return itemByName(root, name) && itemByName(root, name)->isVisible(); }
    // The sheets and dialogs are popups over the window, not items of the page.
    bool popupVisible(const QString &name)
    {
        auto *popup = qml.window()->findChild<QObject *>(name);
        return popup && popup->property("visible").toBool();
    }

    QTemporaryDir home;
    QByteArray oldHome = qgetenv("HOME");
    QByteArray oldConfigHome = qgetenv("XDG_CONFIG_HOME");
    TestServices services;
    TestBackend backend;
    std::shared_ptr<FakeConnectivity> connectivity = std::make_shared<FakeConnectivity>();
    std::shared_ptr<ScriptedMeetingPlatform> platform = std::make_shared<ScriptedMeetingPlatform>();
    std::shared_ptr<RecordingWakelock> wakelock = std::make_shared<RecordingWakelock>();
    QList<QPointer<FakeCameraCapture>> cameras;
    bool hasCamera = true;
    FakeCameraCapture::StartBehaviour cameraStart = FakeCameraCapture::StartBehaviour::Ready;
    QmlLoadHelper qml;
    QQuickItem *root = nullptr;
    VideoRoomScreenState *state = nullptr;
};

} // namespace

class TestVideoRoomScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void practiceCallShowsTheSamplePeopleAtOnce()
    {
        ScreenFixture f;
        QVERIFY(f.load({}));
        QVERIFY(f.state);
        QVERIFY(!f.state->isRealMode());
        QVERIFY(!f.visible(u"connectingView"_s));
        QVERIFY(f.visible(u"mainContent"_s));
        QCOMPARE(f.state->participants().size(), 2);
        QVERIFY(f.platform->calls.isEmpty());
        QVERIFY(isVideoChatFlowActive());
        QVERIFY(KeyboardShortcutManager::instance().isSuspended());
        QVERIFY(f.wakelock->enabled);
        const auto started = f.services.analytics().propertiesWithKey(u"video_call_started"_s);
        QCOMPARE(started.size(), 1);
        QCOMPARE(started.first().value(u"mock_mode"_s).toBool(), true);
        f.services.clock().advance(3000);
        QCOMPARE(f.state->elapsedText(), u"00:03"_s);
        // The developer sheet exists in a developer build only.
        QCOMPARE(f.state->debugMenu() != nullptr, EnvConfig::isDeveloperBuild());
        if (auto *sheet = f.qml.window()->findChild<QObject *>(u"debugSheet"_s); sheet && f.state->debugMenu()) {
            QMetaObject::invokeMethod(sheet, "open");
            QTest::qWait(50);
            QMetaObject::invokeMethod(f.state->debugMenu(), "run", Q_ARG(QString, u"addParticipant"_s));
            QCOMPARE(f.state->participants().size(), 3);
            QCOMPARE(f.state->layoutMode(), u"grid"_s);
        }
        QVERIFY2(f.qml.warnings().isEmpty(), qPrintable(f.qml.warnings().join(u'\n')));
    }

    void realCallConnectsThenShowsTheCall()
    {
        ScreenFixture f;
        f.platform->joinDelayMs = 2000;
        QVERIFY(f.load(f.realArguments()));
        QVERIFY(f.state->isRealMode());
        QVERIFY(pumpUntil(f.services.clock(), [&] { return f.state->isConnecting(); }));
        QVERIFY(f.visible(u"connectingView"_s));
        QVERIFY(!f.visible(u"mainContent"_s));
        QVERIFY(pumpUntil(f.services.clock(), [&] { return !f.state->isConnecting(); }));
        QVERIFY(f.visible(u"mainContent"_s));
        QVERIFY(f.state->errorMessage().isEmpty());
        MeetingAttendee sam;
        sam.attendeeId = u"sam"_s;
        sam.externalUserId = f.backend->second().userId;
        f.platform->putAttendee(sam);
        QVERIFY(pumpUntil(f.services.clock(), [&] { return f.state->roster()->count() == 2; }));
        QCOMPARE(f.state->roster()->names().first(), u"Sam"_s);
        QVERIFY2(f.qml.warnings().isEmpty(), qPrintable(f.qml.warnings().join(u'\n')));
    }

    // The waiting screen began joining the room before the page was built:
    // the page takes that join over (one join, no second request for the
    // room's credentials), and what the partner said before the page was
    // there reaches it.
    void thePageTakesOverTheRoomJoinedAhead()
    {
        ScreenFixture f;
        const auto arguments = f.realArguments();
        EarlyRoomJoin::start(arguments, f.services.root());
        QVERIFY(pumpUntil(f.services.clock(), [&] { return f.platform->isMeetingActive(); }));
        const auto samId = f.backend->second().userId;
        f.sam.attendeeId = u"sam"_s;
        f.sam.externalUserId = samId;
        f.platform->putAttendee(f.sam);
        f.platform->pushMessage({u"sam"_s, samId, InCallEnvelope{u"chat"_s, {{u"text"_s, u"hi"_s}}, 0}.encode()});
        pumpIdle(3);
        const int credentialRequests = f.backend.http().requestsTo(u"/video/room/join"_s).size();
        QCOMPARE(credentialRequests, 1);

        QVERIFY(f.load(arguments));
        QVERIFY(!EarlyRoomJoin::isPending());
        QVERIFY(pumpUntil(f.services.clock(), [&] { return !f.state->isConnecting(); }));
        QVERIFY(f.visible(u"mainContent"_s));
        QVERIFY(pumpUntil(f.services.clock(), [&] { return f.state->roster()->count() == 2; }));
        QCOMPARE(f.platform->calls.count(u"join"_s), 1);
        QCOMPARE(f.backend.http().requestsTo(u"/video/room/join"_s).size(), credentialRequests);
        QCOMPARE(f.state->chat()->messages().size(), 1);
        f.platform->pushMessage({u"sam"_s, samId, InCallEnvelope{u"chat"_s, {{u"text"_s, u"again"_s}}, 0}.encode()});
        pumpIdle(3);
        QCOMPARE(f.state->chat()->messages().size(), 2);
        QVERIFY2(f.qml.warnings().isEmpty(), qPrintable(f.qml.warnings().join(u'\n')));
    }

    // A chat line reads the call's clock as the top bar shows it, counted
    // from the join and not from the moment the screen opened.
    void chatTimesReadTheCallClock()
    {
        ScreenFixture f;
        f.platform->joinDelayMs = 3000;
        QVERIFY(f.load(f.realArguments()));
        QVERIFY(pumpUntil(f.services.clock(), [&] { return !f.state->isConnecting(); }));
        const auto samId = f.backend->second().userId;
        MeetingAttendee sam;
        sam.attendeeId = u"sam"_s;
        sam.externalUserId = samId;
        f.platform->putAttendee(sam);
        f.services.clock().advance(27'000);
        pumpIdle(3);
        const auto shown = f.state->elapsedText();
        f.platform->pushMessage({u"sam"_s, samId, InCallEnvelope{u"chat"_s, {{u"text"_s, u"hi"_s}}, 0}.encode()});
        pumpIdle(3);
        f.state->chat()->setMessageText(u"hello"_s);
        f.state->chat()->sendChatMessage();
        const auto messages = f.state->chat()->messages();
        QCOMPARE(messages.size(), 2);
        for (const auto &message : messages)
            QCOMPARE(message.toMap().value(u"timestamp"_s).toString(), shown);
    }

    // Another window taking the focus leaves the call's camera on: only a
    // minimised or hidden window pauses it.
    void losingTheFocusKeepsTheCameraOn()
    {
        ScreenFixture f;
        QVERIFY(f.load(f.realArguments()));
        QVERIFY(pumpUntil(f.services.clock(), [&] { return !f.state->isConnecting(); }));
        QVERIFY(pumpUntil(f.services.clock(), [&] { return f.state->isVideoEnabled(); }));
        const auto toggles = [&] { return f.platform->calls.count(u"toggleLocalVideo"_s); };
        const auto before = toggles();
        AppLifecycle::instance().report(AppLifecycle::State::Inactive);
        QTest::qWait(20);
        QCOMPARE(toggles(), before);
        QVERIFY(f.state->isVideoEnabled());
        AppLifecycle::instance().report(AppLifecycle::State::Resumed);
        // A minimised window does pause it.
        DesktopBackground::instance().report(true);
        QTRY_COMPARE(toggles(), before + 1);
        DesktopBackground::instance().report(false);
    }

    // Data messages reach the features through the one sender gate, and the
    // partner's end ends the call.
    void messagesFromThePartnerOnly()
    {
        ScreenFixture f;
        QVERIFY(f.load(f.realArguments()));
        QVERIFY(f.meetSam());
        const auto samId = f.backend->second().userId;
        const auto send = [&](const QString &attendee, const QString &user, const QString &type, QJsonObject data) {
            f.platform->pushMessage({attendee, user, InCallEnvelope{type, std::move(data), 0}.encode()});
            pumpIdle(3);
        };
        send(u"x"_s, u"stranger"_s, u"photoRequest"_s, {});
        QVERIFY(!f.state->photo()->hasIncomingRequest());
        send(u"sam"_s, samId, u"photoRequest"_s, {});
        QVERIFY(f.state->photo()->hasIncomingRequest());
        send(u"sam"_s, samId, u"chat"_s, {{u"text"_s, u"hi"_s}});
        QCOMPARE(f.state->chat()->messages().size(), 1);
        send(u"sam"_s, samId, u"endCall"_s, {});
        QVERIFY(pumpUntil(f.services.clock(),
                          [&] { return AppNavigator::instance().topPage() == u"VideoCallResultsScreen"_s; }));
    }

    // Blocking the partner ends the call on a results page told so (which
    // then offers no friendship: tests/results).
    void blockingThePartnerEndsOnResultsThatSaySo()
    {
        ScreenFixture f;
        QVERIFY(f.load(f.realArguments()));
        QVERIFY(f.meetSam());
        const auto samId = f.backend->second().userId;
        // The block names the person who blocks: the one signed in.
        awaitInVirtualTime(f.services.clock(), f.services.root().preferences().saveUserId(f.backend->demo().userId));
        f.state->reportBlock()->blockUser(samId);
        QVERIFY(pumpUntil(f.services.clock(),
                          [&] { return AppNavigator::instance().topPage() == u"VideoCallResultsScreen"_s; }));
        const auto arguments = AppNavigator::instance().routes().last().arguments;
        QCOMPARE(arguments.value(u"partnerId"_s).toString(), samId);
        QVERIFY(arguments.value(u"partnerBlocked"_s).toBool());
    }

    // A partner's flood of chat lines (2,000 at one instant): lines past the
    // receive limit are dropped on arrival, each kept line adds one row and
    // nothing else, and the closed history sheet builds no row at all. Over
    // a long chat the call keeps its latest lines, and the sheet says so.
    void aChatFloodFromThePartnerStaysBounded()
    {
        ScreenFixture f;
        QVERIFY(f.load(f.realArguments()));
        QVERIFY(f.meetSam());
        const auto samId = f.backend->second().userId;
        const auto push = [&](const QString &text) {
            const QJsonObject data{{u"text"_s, text}};
            f.platform->pushMessage({u"sam"_s, samId, InCallEnvelope{u"chat"_s, data, 0}.encode()});
        };
        auto *history = f.state->chat()->history();
        QAbstractItemModelTester tester(history, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy inserted(history, &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(history, &QAbstractItemModel::modelReset);
        auto *list = f.qml.window()->findChild<QQuickItem *>(u"chatHistoryList"_s);
        QVERIFY(list);

        for (int i = 0; i < 2000; ++i)
            push(u"flood %1"_s.arg(i));
        pumpIdle(3);
        QCOMPARE(history->messageCount(), ChatFeature::kReceiveBurst);
        QCOMPARE(inserted.count(), ChatFeature::kReceiveBurst);
        for (const auto &call : inserted)
            QCOMPARE(call.at(1).toInt(), call.at(2).toInt()); // one row each
        QCOMPARE(reset.count(), 0);
        QCOMPARE(list->property("count").toInt(), 0); // the closed sheet built nothing
        QCOMPARE(f.state->chat()->unreadCount(), ChatFeature::kReceiveBurst);

        // The sheet opens on the kept lines, at the newest.
        f.state->chat()->setHistoryOpen(true);
        QTRY_COMPARE(list->property("count").toInt(), ChatFeature::kReceiveBurst);
        f.state->chat()->setHistoryOpen(false);
        QTRY_VERIFY(!f.popupVisible(u"chatHistorySheet"_s));
        QCOMPARE(list->property("count").toInt(), 0);

        // A long chat at a pace a person writes: the latest lines stay.
        const int more = ChatMessageModel::kKeptLines;
        for (int i = 0; i < more; ++i) {
            f.services.clock().advance(ChatFeature::kReceiveRefillMs);
            push(u"line %1"_s.arg(i));
        }
        pumpIdle(3);
        QCOMPARE(history->messageCount(), ChatMessageModel::kKeptLines);
        QCOMPARE(history->droppedCount(), ChatFeature::kReceiveBurst);
        QCOMPARE(history->index(0).data(ChatMessageModel::TextRole).toString(), u"line 0"_s);
        f.state->chat()->setHistoryOpen(true);
        QTRY_VERIFY(list->property("count").toInt() > 0);
        auto *dropped = f.qml.window()->findChild<QQuickItem *>(u"chatHistoryDropped"_s);
        QVERIFY(dropped && dropped->isVisible());
        QVERIFY2(f.qml.warnings().isEmpty(), qPrintable(f.qml.warnings().join(u'\n')));
    }

    // How a call without the partner ends: their goodbye is named on the
    // results page, their broken connection is waited for, and our own
    // connection that cannot be restored ends the call saying so.
    void whenThePartnerIsGone_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("notice");
        QTest::newRow("the partner ends the call") << u"ended"_s << u"Sam ended the call"_s;
        QTest::newRow("the partner's connection breaks") << u"dropped"_s << QString();
        QTest::newRow("our connection is lost for good")
            << u"lost"_s << u"The call's connection was lost and could not be restored"_s;
    }

    void whenThePartnerIsGone()
    {
        QFETCH(QString, what);
        QFETCH(QString, notice);
        ScreenFixture f;
        QSignalSpy snacks(&AppServices::current().toastHub(), &ToastHub::snackBarRequested);
        QVERIFY(f.load(f.realArguments()));
        QVERIFY(f.meetSam());
        const auto samId = f.backend->second().userId;
        f.services.clock().advance(100);
        pumpIdle(3);

        if (what == u"ended"_s) {
            f.platform->pushMessage({u"sam"_s, samId, InCallEnvelope{u"endCall"_s, {}, 0}.encode()});
        } else if (what == u"dropped"_s) {
            f.platform->dropAttendee(u"sam"_s);
            QVERIFY(pumpUntil(f.services.clock(), [&] { return f.popupVisible(u"partnerDisconnectedDialog"_s); }));
            QVERIFY(!f.popupVisible(u"partnerLeftDialog"_s));
            QCOMPARE(f.state->partnerDisconnectedTitle(), u"Sam lost connection"_s);
            // They come back: the dialog goes.
            f.platform->putAttendee(f.sam);
            QVERIFY(pumpUntil(f.services.clock(), [&] { return !f.popupVisible(u"partnerDisconnectedDialog"_s); }));
            QCOMPARE(AppNavigator::instance().topPage(), u"VideoRoomScreenV2"_s);
            return;
        } else {
            f.platform->joinOutcomes = QQueue<ScriptedMeetingPlatform::JoinOutcome>(
                QList<ScriptedMeetingPlatform::JoinOutcome>(3 * 5, ScriptedMeetingPlatform::JoinOutcome::NotJoined));
            f.platform->loseConnection();
            QVERIFY(pumpUntil(f.services.clock(), [&] { return f.visible(u"reconnectingOverlay"_s); }));
            QVERIFY(!f.popupVisible(u"partnerLeftDialog"_s));
        }
        QVERIFY(pumpUntil(
            f.services.clock(), [&] { return AppNavigator::instance().topPage() == u"VideoCallResultsScreen"_s; },
            60'000));
        QVERIFY(!f.popupVisible(u"partnerLeftDialog"_s));
        QStringList shown;
        for (const auto &args : snacks)
            shown << args.first().toString();
        QVERIFY2(shown.contains(notice), qPrintable(shown.join(u" | "_s)));
    }

    void aFailedJoinShowsTheErrorPageAndGoesBack()
    {
        ScreenFixture f;
        auto arguments = f.realArguments();
        arguments.insert(u"roomId"_s, u"no-such-room"_s);
        QVERIFY(f.load(arguments));
        QVERIFY(pumpUntil(f.services.clock(), [&] { return !f.state->errorMessage().isEmpty(); }));
        QTest::qWait(10);
        QVERIFY(f.visible(u"errorView"_s));
        QVERIFY(!f.visible(u"mainContent"_s));
        QCOMPARE(f.state->errorMessage(), u"Failed to join room"_s);
        QMetaObject::invokeMethod(itemByName(f.root, u"goBackButton"_s), "pressed");
        QCOMPARE(AppNavigator::instance().depth(), 1);
    }

    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("fieldFocused");
        QTest::addColumn<bool>("micToggled");
        QTest::addColumn<bool>("endDialog");
        QTest::newRow("M toggles the microphone") << int(Qt::Key_M) << false << true << false;
        QTest::newRow("M in a field types") << int(Qt::Key_M) << true << false << false;
        QTest::newRow("Escape asks how to end") << int(Qt::Key_Escape) << false << false << true;
        QTest::newRow("Escape in a field leaves it") << int(Qt::Key_Escape) << true << false << false;
        QTest::newRow("another key") << int(Qt::Key_Q) << false << false << false;
    }
    void keys()
    {
        QFETCH(int, key);
        QFETCH(bool, fieldFocused);
        QFETCH(bool, micToggled);
        QFETCH(bool, endDialog);
        ScreenFixture f;
        QVERIFY(f.load({}));
        f.state->chat()->setChatOpen(true);
        QTest::qWait(10);
        auto *field = itemByName(f.root, u"messageInput"_s);
        if (fieldFocused) {
            QVERIFY(field);
            field->forceActiveFocus();
        } else {
            f.root->forceActiveFocus();
        }
        const bool micBefore = f.state->isMicEnabled();
        QTest::keyClick(f.qml.window(), Qt::Key(key));
        QCOMPARE(f.state->isMicEnabled() != micBefore, micToggled);
        QCOMPARE(f.state->isEndDialogShowing(), endDialog);
        if (fieldFocused && key == Qt::Key_M)
            QCOMPARE(field->property("text").toString(), u"m"_s);
        if (fieldFocused && key == Qt::Key_Escape) {
            // Out of the field, the call has its keys again.
            QVERIFY(!field->hasActiveFocus());
            QVERIFY(f.state->chat()->isChatOpen());
            QTest::keyClick(f.qml.window(), Qt::Key_M);
            QVERIFY(f.state->isMicEnabled() != micBefore);
            QTest::keyClick(f.qml.window(), Qt::Key_Escape);
            QVERIFY(f.state->isEndDialogShowing());
        }
    }

    // "End Round?" owns the keyboard while open: none of the call's keys act
    // behind it, the arrows walk its buttons and Enter or Space presses the
    // one with the focus ring.
    void theEndDialogTakesTheKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Space") << int(Qt::Key_Space);
        QTest::newRow("Left") << int(Qt::Key_Left);
        QTest::newRow("Up") << int(Qt::Key_Up);
        QTest::newRow("M") << int(Qt::Key_M);
        QTest::newRow("L") << int(Qt::Key_L);
    }
    void theEndDialogTakesTheKeys()
    {
        QFETCH(int, key);
        ScreenFixture f;
        QVERIFY(f.load({}));
        f.root->forceActiveFocus();
        auto *layout = f.state->layout();
        const auto snapshot = [&] {
            return QVariantList{layout->controlsVisible(), layout->swapped(), int(layout->pipCorner()),
                                int(layout->layoutMode()), f.state->isMicEnabled()};
        };
        const auto before = snapshot();
        QTest::keyClick(f.qml.window(), Qt::Key_Escape);
        QVERIFY(f.state->isEndDialogShowing());
        QTRY_VERIFY(f.popupVisible(u"endCallDialog"_s));
        QTest::keyClick(f.qml.window(), Qt::Key(key));
        QCOMPARE(snapshot(), before);
        QVERIFY(f.state->isEndDialogShowing());

        // Up to the first action, "Next Match", down to "Stay"; the ring
        // shows where.
        auto *dialog = f.qml.window()->findChild<QObject *>(u"endCallDialog"_s);
        auto *content = dialog->property("contentItem").value<QQuickItem *>();
        const auto actions = itemsByName(content, u"dialogAction"_s);
        QCOMPARE(actions.size(), 3);
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(f.qml.window(), Qt::Key_Up);
        QVERIFY(actions.at(0)->hasActiveFocus());
        QTest::keyClick(f.qml.window(), Qt::Key_Down);
        QVERIFY(actions.at(1)->hasActiveFocus());
        QVERIFY(itemByName(actions.at(1), u"focusRing"_s)->isVisible());
        QVERIFY(!itemByName(actions.at(0), u"focusRing"_s)->isVisible());
        QTest::keyClick(f.qml.window(), key == Qt::Key_Space ? Qt::Key_Space : Qt::Key_Return);
        QVERIFY(!f.state->isEndDialogShowing());
        QCOMPARE(AppNavigator::instance().topPage(), u"VideoRoomScreenV2"_s);
        QCOMPARE(snapshot(), before);
        QVERIFY2(f.qml.warnings().isEmpty(), qPrintable(f.qml.warnings().join(u'\n')));
    }

    // Every button of the call shows a ring when Tab reaches it, presses
    // with Enter or Space (not the call's Space or Enter), and names what it
    // does, with its key, on hover.
    void callButtonsByKeyboardAndHover()
    {
        ScreenFixture f;
        QVERIFY(f.load({}));
        f.root->forceActiveFocus();
        auto *window = f.qml.window();
        auto *layout = f.state->layout();
        // Tab round the screen until the microphone button has the keyboard.
        layout->setControlsVisible(true);
        QQuickItem *mic = itemByName(itemByName(f.root, u"callControls"_s), u"micButton"_s);
        QVERIFY(mic);
        QTRY_VERIFY(mic->isVisible());
        const auto focusedIn = [&](QQuickItem *button) {
            auto *focus = window->activeFocusItem();
            return focus && (focus == button || button->isAncestorOf(focus));
        };
        for (int i = 0; i < 40 && !focusedIn(mic); ++i)
            QTest::keyClick(window, Qt::Key_Tab);
        QVERIFY(focusedIn(mic));
        QVERIFY(itemByName(mic, u"focusRing"_s)->isVisible());
        const bool micBefore = f.state->isMicEnabled();
        const bool swappedBefore = layout->swapped();
        QTest::keyClick(window, Qt::Key_Space);
        QCOMPARE(f.state->isMicEnabled(), !micBefore);
        QTest::keyClick(window, Qt::Key_Return);
        QCOMPARE(f.state->isMicEnabled(), micBefore);
        QVERIFY(layout->controlsVisible());
        QCOMPARE(layout->swapped(), swappedBefore);

        // Hovering shows the design system's tooltip with the key, and the
        // "more" button's lists the call's keys.
        auto *chat = itemByName(f.root, u"chatButton"_s);
        auto *toolTip = chat->findChild<QObject *>(u"toolTip"_s);
        QVERIFY(toolTip);
        QVERIFY(toolTip->inherits("QQuickToolTip"));
        QVERIFY(!toolTip->property("visible").toBool());
        QTest::mouseMove(window, chat->mapToScene({chat->width() / 2, chat->height() / 2}).toPoint());
        QTRY_VERIFY(toolTip->property("visible").toBool());
        QVERIFY(toolTip->property("text").toString().contains(u"(C)"_s));
        QTRY_VERIFY(itemByName(chat, u"hoverVeil"_s)->opacity() > 0);
        auto *more = itemByName(f.root, u"optionsButton"_s);
        const auto moreTip = more->findChild<QObject *>(u"toolTip"_s)->property("text").toString();
        for (const auto &key : {u"Space"_s, u"M:"_s, u"V:"_s, u"C:"_s, u"L:"_s, u"Esc"_s})
            QVERIFY2(moreTip.contains(key), qPrintable(key));
        for (const auto *name : {"chatButton", "icebreakerButton", "photoButton", "optionsButton", "heartButton",
                                 "endButton", "expandToggle", "cameraButton", "aiAssistantButton"}) {
            auto *button = itemByName(f.root, QString::fromLatin1(name));
            QVERIFY2(button, name);
            auto *tipOf = button->findChild<QObject *>(u"toolTip"_s);
            QVERIFY2(tipOf && !tipOf->property("text").toString().isEmpty(), name);
        }
        QVERIFY2(f.qml.warnings().isEmpty(), qPrintable(f.qml.warnings().join(u'\n')));
    }

    // Clicking the video after typing gives the keys back to the call.
    void aPressOnTheVideoTakesTheKeysBack()
    {
        ScreenFixture f;
        QVERIFY(f.load({}));
        f.state->chat()->setChatOpen(true);
        QTest::qWait(10);
        auto *field = itemByName(f.root, u"messageInput"_s);
        QVERIFY(field);
        field->forceActiveFocus();
        QTest::keyClick(f.qml.window(), Qt::Key_M);
        QCOMPARE(field->property("text").toString(), u"m"_s);
        auto *video = itemByName(f.root, u"mainVideo"_s);
        QVERIFY(video);
        QTest::mouseClick(f.qml.window(), Qt::LeftButton, {},
                          video->mapToScene({video->width() / 2, video->height() / 3}).toPoint());
        QVERIFY(!CallKeyFilter::isTextFieldFocused());
        const bool micBefore = f.state->isMicEnabled();
        QTest::keyClick(f.qml.window(), Qt::Key_M);
        QVERIFY(f.state->isMicEnabled() != micBefore);
        QCOMPARE(field->property("text").toString(), u"m"_s);
    }

    // The call's clock reads as minutes padded to two, never split into hours.
    void callClock_data()
    {
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<QString>("elapsedText");
        QTest::newRow("start") << qint64(0) << u"00:00"_s;
        QTest::newRow("seven minutes") << qint64(441'000) << u"07:21"_s;
        QTest::newRow("past an hour") << qint64(3'725'000) << u"62:05"_s;
    }
    void callClock()
    {
        QFETCH(qint64, elapsedMs);
        QFETCH(QString, elapsedText);
        ScreenFixture f;
        QVERIFY(f.load({}));
        f.services.clock().advance(elapsedMs);
        QCOMPARE(f.state->elapsedText(), elapsedText);
    }

    // The end dialog tells the call's own time, as the top bar's clock does
    // (never the round's fixed length), and the partner it was with.
    void theEndDialogSaysHowLongAndWithWhom()
    {
        ScreenFixture f;
        QVERIFY(f.load(f.realArguments()));
        QVERIFY(f.meetSam());
        f.services.clock().advance(23'000);
        pumpIdle(3);
        const auto shown = itemByName(f.root, u"elapsedText"_s)->property("text").toString();
        QVERIFY2(shown != u"00:00"_s && shown != u"02:00"_s, qPrintable(shown));
        f.state->handleEndCall();
        QVERIFY(pumpUntil(
            f.services.clock(), [&] { return f.popupVisible(u"endCallDialog"_s); }, 5000));
        auto *clock = itemByName(f.qml.window()->contentItem(), u"endCallClock"_s);
        QVERIFY(clock);
        QCOMPARE(clock->property("text").toString(),
                 u"\u23F1 "_s + itemByName(f.root, u"elapsedText"_s)->property("text").toString());
        QCOMPARE(f.state->endDialogPartnerName(), u"Sam"_s);
    }

    // A party's call has no one partner: its people are named from the
    // room's details (never "Guest"), and the end dialog's round is with them.
    void aPartyCallNamesItsPeople()
    {
        ScreenFixture f;
        awaitInVirtualTime(f.services.clock(), f.services.root().preferences().saveUserToken(f.backend->demoToken()));
        const auto sam = standin::VideoMatchmakingArea::kScriptedPartnerId;
        const auto roomId = f.backend->area<standin::VideoRoomsArea>()->createRoom(u"group"_s,
                                                                                   {f.backend->demo().userId, sam});
        QVERIFY(f.load({{u"roomId"_s, roomId},
                        {u"token"_s, f.backend->demoToken()},
                        {u"isGroupRoom"_s, true},
                        {u"isTeamMode"_s, true},
                        {u"participantCount"_s, 3}}));
        QVERIFY(
            pumpUntil(f.services.clock(), [&] { return f.platform->isMeetingActive() && !f.state->isConnecting(); }));
        MeetingAttendee samAttendee;
        samAttendee.attendeeId = u"sam"_s;
        samAttendee.externalUserId = sam;
        f.platform->putAttendee(samAttendee);
        QVERIFY(pumpUntil(f.services.clock(), [&] { return f.state->roster()->count() == 2; }));
        QVERIFY2(pumpUntil(
                     f.services.clock(), [&] { return f.state->roster()->names().contains(u"Sam"_s); }, 5000),
                 qPrintable(f.state->roster()->names().join(u", "_s)));
        QVERIFY(!f.state->roster()->names().contains(u"Guest"_s));
        f.state->handleEndCall();
        QVERIFY(f.state->isEndDialogShowing());
        QCOMPARE(f.state->endDialogPartnerName(), u"Sam"_s);
    }

    // While the partner is not in the meeting (before they come, after they
    // left) the big tile keeps their place: it never shows the person's own
    // video where the partner should be.
    void thePartnersPlaceIsKeptWhileTheyAreAway()
    {
        ScreenFixture f;
        QVERIFY(f.load(f.realArguments()));
        QVERIFY(f.meetSam());
        auto first = [&] { return f.state->participants().constFirst().toMap(); };
        QCOMPARE(first().value(u"attendeeId"_s).toString(), u"sam"_s);
        f.platform->dropAttendee(u"sam"_s);
        QVERIFY(pumpUntil(f.services.clock(), [&] { return f.state->roster()->count() == 1; }));
        QCOMPARE(f.state->participants().size(), 2);
        QCOMPARE(first().value(u"name"_s).toString(), u"Sam"_s);
        QVERIFY(!first().value(u"isLocal"_s).toBool());
        QVERIFY(first().value(u"attendeeId"_s).toString().isEmpty());
        QVERIFY(f.state->participants().at(1).toMap().value(u"isLocal"_s).toBool());
        auto *main = itemByName(f.root, u"mainVideo"_s);
        QVERIFY(main);
        QVERIFY(pumpUntil(f.services.clock(), [&] {
            auto *text = itemByName(main, u"placeholderText"_s);
            return text && text->isVisible() && text->property("text").toString() == u"Waiting for partner..."_s;
        }));
    }

    // "Keep Talking?" confirmed marks the call extended (the heart fills)
    // and says so.
    void keepTalkingShowsTheChoice()
    {
        ScreenFixture f;
        QVERIFY(f.load({}));
        QSignalSpy snacks(f.state, &VideoRoomScreenState::snackBarRequested);
        f.state->showExtensionModal();
        QVERIFY(f.popupVisible(u"extensionPopup"_s));
        auto *sheet = f.qml.window()->findChild<ExtensionModalController *>();
        QVERIFY(sheet);
        sheet->selectOption(int(ArcadeExtension::fifteenMinutes));
        sheet->confirm();
        QVERIFY(pumpUntil(f.services.clock(), [&] { return !sheet->isOpen(); }));
        QVERIFY(f.state->extension()->wasExtended());
        QVERIFY(itemByName(f.root, u"endCapsule"_s)->property("isExtended").toBool());
        QVERIFY(!snacks.isEmpty());
        QCOMPARE(snacks.last().at(0).toString(), u"You want more time!"_s);
    }

    void theEndDialogStaysOrEnds()
    {
        ScreenFixture f;
        QVERIFY(f.load({}));
        f.state->handleEndCall();
        QVERIFY(f.state->isEndDialogShowing());
        f.state->answerEndDialog(u"stay"_s);
        QVERIFY(!f.state->isEndDialogShowing());
        QCOMPARE(AppNavigator::instance().topPage(), u"VideoRoomScreenV2"_s);
        f.state->handleEndCall();
        f.state->answerEndDialog(u"nextMatch"_s);
        QVERIFY(pumpUntil(f.services.clock(),
                          [&] { return AppNavigator::instance().topPage() == u"VideoCallResultsScreen"_s; }));
        QCOMPARE(AppNavigator::instance().routes().constLast().arguments.value(u"participants"_s).toStringList(),
                 f.state->roster()->names());
    }

    // The photo is the video layer as it was beneath the flash, never the
    // flash itself.
    void thePhotoCapturesTheVideoLayerBeneathTheFlash()
    {
        ScreenFixture f;
        awaitInVirtualTime(f.services.clock(), f.services.root().preferences().saveUserToken(f.backend->demoToken()));
        QVERIFY(f.load({}));
        auto *photo = f.state->photo();
        photo->onPhotoButtonTap();
        photo->handlePhotoResponse({{u"approved"_s, true}}, f.state->roster()->remoteUserIds().first());
        QVERIFY(photo->photosApproved());
        photo->onPhotoButtonTap();
        // The shared countdown darkens the call and counts down in large digits.
        QVERIFY(f.visible(u"photoCountdownVeil"_s));
        QCOMPARE(itemByName(f.root, u"photoCountdownText"_s)->property("text").toString(),
                 QString::number(photo->countdownValue()));
        auto &photos = f.backend->area<standin::InCallArea>()->photos;
        const auto stored = [&] {
            return std::any_of(photos.cbegin(), photos.cend(), [](const QByteArray &png) { return !png.isEmpty(); });
        };
        QVERIFY(pumpUntil(f.services.clock(), stored, 15'000));
        QImage image;
        for (const auto &png : photos) {
            if (!png.isEmpty())
                QVERIFY(image.loadFromData(png, "PNG"));
        }
        const QColor centre = image.pixelColor(image.width() / 4, image.height() / 2);
        QVERIFY2(centre.lightness() < 100, qPrintable(centre.name()));
        QVERIFY(pumpUntil(f.services.clock(), [&] { return f.visible(u"photoSavedChip"_s); }));
        QVERIFY(!f.visible(u"photoCountdownVeil"_s));
    }

    // The skip pill sits in the top right corner below the top bar, and only
    // in a call with a stranger that is not already ending.
    void skipPill_data()
    {
        QTest::addColumn<QVariantMap>("arguments");
        QTest::addColumn<bool>("shown");
        QTest::newRow("a call with a stranger") << QVariantMap{} << true;
        QTest::newRow("a direct call") << QVariantMap{{u"isDMCall"_s, true}} << false;
        QTest::newRow("a group room") << QVariantMap{{u"isGroupRoom"_s, true}, {u"participantCount"_s, 4}} << false;
        QTest::newRow("a Bible study") << QVariantMap{{u"isBibleStudy"_s, true}} << false;
    }
    void skipPill()
    {
        QFETCH(QVariantMap, arguments);
        QFETCH(bool, shown);
        ScreenFixture f;
        QVERIFY(f.load(arguments));
        QCOMPARE(f.visible(u"skipButton"_s), shown);
        if (!shown)
            return;
        auto *pill = itemByName(f.root, u"skipButton"_s);
        const auto pillRect = [&] { return pill->mapRectToItem(f.root, QRectF(0, 0, pill->width(), pill->height())); };
        // Beside the self-view in the same corner, never over it.
        auto *selfView = itemByName(f.root, u"selfViewFrame"_s);
        QVERIFY(selfView);
        QTRY_VERIFY(selfView->width() > 0);
        const auto selfRect = selfView->mapRectToItem(f.root, QRectF(0, 0, selfView->width(), selfView->height()));
        QVERIFY2(!pillRect().intersects(selfRect), qPrintable(u"%1,%2"_s.arg(pillRect().x()).arg(selfRect.x())));
        QCOMPARE(pillRect().y(), 68.0);
        // With the self-view tucked away it takes the corner itself.
        f.state->layout()->setPipMinimized(true);
        QTRY_COMPARE(pillRect().right(), f.root->width() - 16);
        QVERIFY(itemByName(pill, u"skipArrows"_s));
        // A skip that has begun takes the pill away.
        f.state->skip();
        QVERIFY(!f.visible(u"skipButton"_s));
    }

    // The corner controls, the bars and the self-view never cover each other,
    // down to the smallest window, with the controls folded or open.
    void nothingOverlaps_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("controlsOpen");
        QTest::addColumn<bool>("chatOpen");
        QTest::newRow("800x600") << QSize(800, 600) << false << false;
        QTest::newRow("800x600, controls open") << QSize(800, 600) << true << false;
        QTest::newRow("1280x800, controls open") << QSize(1280, 800) << true << false;
        QTest::newRow("800x600, chat open") << QSize(800, 600) << false << true;
        QTest::newRow("1280x800, chat open") << QSize(1280, 800) << false << true;
        QTest::newRow("1920x1080, chat open") << QSize(1920, 1080) << false << true;
    }
    void nothingOverlaps()
    {
        QFETCH(QSize, size);
        QFETCH(bool, controlsOpen);
        QFETCH(bool, chatOpen);
        ScreenFixture f;
        QVERIFY(f.load({{u"width"_s, size.width()}, {u"height"_s, size.height()}}));
        f.state->layout()->setControlsVisible(controlsOpen);
        f.state->chat()->setChatOpen(chatOpen);
        QTRY_VERIFY(itemByName(f.root, u"selfViewFrame"_s) && itemByName(f.root, u"selfViewFrame"_s)->width() > 0);
        QStringList names{u"selfViewFrame"_s, u"skipButton"_s,        u"endCapsule"_s, u"callControls"_s,
                          u"utilityBar"_s,    u"aiAssistantButton"_s, u"topBar"_s};
        if (chatOpen)
            names.append(u"messagesOverlay"_s); // the chat panel stands clear of the bars and the capsule
        // Measured at rest: the self-view's snap and the controls' slide have ended.
        for (const auto &name : names) {
            if (auto *item = itemByName(f.root, name))
                QVERIFY2(waitForItemToSettle(item), qPrintable(name));
        }
        QList<QRectF> rects;
        for (const auto &name : names) {
            auto *item = itemByName(f.root, name);
            QVERIFY2(item && item->isVisible(), qPrintable(name));
            rects.append(item->mapRectToItem(f.root, QRectF(0, 0, item->width(), item->height())));
            QVERIFY2(QRectF(0, 0, size.width(), size.height()).contains(rects.last()), qPrintable(name));
        }
        for (int i = 0; i < rects.size(); ++i) {
            for (int j = i + 1; j < rects.size(); ++j)
                QVERIFY2(!rects[i].intersects(rects[j]), qPrintable(names[i] + u" / "_s + names[j]));
        }
    }

    // A practice call shows the own camera in the own tile once it is ready,
    // and the placeholder when there is none or it fails.
    void practiceCameraPreview_data()
    {
        QTest::addColumn<bool>("hasCamera");
        QTest::addColumn<FakeCameraCapture::StartBehaviour>("start");
        QTest::addColumn<CallCameraPreview::Status>("status");
        QTest::newRow("a camera") << true << FakeCameraCapture::StartBehaviour::Ready
                                  << CallCameraPreview::Status::Ready;
        QTest::newRow("no camera") << false << FakeCameraCapture::StartBehaviour::Ready
                                   << CallCameraPreview::Status::Unavailable;
        QTest::newRow("a camera that fails")
            << true << FakeCameraCapture::StartBehaviour::Fail << CallCameraPreview::Status::Unavailable;
        QTest::newRow("a camera that never opens")
            << true << FakeCameraCapture::StartBehaviour::Hold << CallCameraPreview::Status::Unavailable;
    }
    void practiceCameraPreview()
    {
        QFETCH(bool, hasCamera);
        QFETCH(FakeCameraCapture::StartBehaviour, start);
        QFETCH(CallCameraPreview::Status, status);
        ScreenFixture f;
        f.hasCamera = hasCamera;
        f.cameraStart = start;
        QVERIFY(f.load({}));
        auto *preview = f.state->cameraPreview();
        QVERIFY(preview);
        f.services.clock().advance(CallCameraPreview::kStartTimeLimitMs);
        QTRY_COMPARE(preview->status(), status);
        QVERIFY(f.visible(u"selfCameraPreview"_s));
        if (status == CallCameraPreview::Status::Ready)
            QTRY_VERIFY(f.cameras.first() && f.cameras.first()->preview);
        QVERIFY2(f.qml.warnings().isEmpty(), qPrintable(f.qml.warnings().join(u'\n')));
        // A real call has no camera of its own here.
        ScreenFixture real;
        QVERIFY(real.load(real.realArguments()));
        QVERIFY(!real.state->cameraPreview());
    }

    // The camera button draws each of the photo's states.
    void cameraButtonStates()
    {
        ScreenFixture f;
        QVERIFY(f.load({}));
        auto *photo = f.state->photo();
        auto *camera = itemByName(f.root, u"photoButton"_s);
        QVERIFY(camera);
        const auto icon = [&] { return camera->property("icon").toString(); };
        QCOMPARE(icon(), u"photo_camera"_s);
        QVERIFY(!camera->property("isActive").toBool());
        QVERIFY(!f.visible(u"consentBubble"_s));
        const auto partner = f.state->roster()->remoteUserIds().first();
        photo->handlePhotoRequest(partner);
        QVERIFY(f.visible(u"consentBubble"_s));
        photo->denyPhotoRequest();
        QVERIFY(!f.visible(u"consentBubble"_s));
        photo->onPhotoButtonTap();
        QVERIFY(photo->isRequestPending());
        photo->handlePhotoResponse({{u"approved"_s, true}}, partner);
        QVERIFY(camera->property("isActive").toBool());
        photo->onPhotoButtonTap();
        QVERIFY(photo->isCountdownActive());
        QCOMPARE(icon(), u"timer"_s);
        QVERIFY2(f.qml.warnings().isEmpty(), qPrintable(f.qml.warnings().join(u'\n')));
    }

    // The consent bubble stands above the open chat panel, so a click on its
    // check mark approves rather than landing in the chat's field, and it
    // names who asks.
    void photoConsentSitsAboveTheChatAndNamesTheAsker()
    {
        ScreenFixture f;
        QVERIFY(f.load({{u"partnerName"_s, u"Sam"_s}}));
        f.state->chat()->setChatOpen(true);
        auto *photo = f.state->photo();
        photo->handlePhotoRequest(f.state->roster()->remoteUserIds().first());
        QTRY_VERIFY(f.visible(u"consentBubble"_s));
        QVERIFY(f.visible(u"messagesOverlay"_s));
        // Measured once the bubble and the chat panel have come in.
        QVERIFY(waitForItemToSettle(itemByName(f.root, u"consentBubble"_s)));
        QVERIFY(waitForItemToSettle(itemByName(f.root, u"messagesOverlay"_s)));
        QCOMPARE(itemByName(f.root, u"consentAsker"_s)->property("text").toString(), u"Sam asks for a photo"_s);
        auto *approve = itemByName(f.root, u"approveButton"_s);
        const QPoint centre = approve->mapToScene(QPointF(approve->width() / 2, approve->height() / 2)).toPoint();
        // The chat panel reaches under the bubble at this size.
        auto *panel = itemByName(f.root, u"messagesOverlay"_s);
        QVERIFY(panel->contains(panel->mapFromScene(centre)));
        QTest::mouseClick(f.qml.window(), Qt::LeftButton, {}, centre);
        QTRY_VERIFY(!photo->hasIncomingRequest());
        QVERIFY(photo->photosApproved());
        // The photo's snack bars float above the call's bottom controls.
        auto *bar = itemByName(f.root, u"utilityBar"_s);
        const qreal controlsReach = f.root->height() - bar->mapToItem(f.root, QPointF(0, 0)).y();
        QVERIFY2(TvSnackBar::instance().bottomInset() + 16 >= controlsReach,
                 qPrintable(QString::number(TvSnackBar::instance().bottomInset())));
        QVERIFY2(f.qml.warnings().isEmpty(), qPrintable(f.qml.warnings().join(u'\n')));
    }

    // A muted microphone or a camera turned off shows with the controls
    // folded away, and a muted person's own tile carries the mute badge.
    void mutedAndCameraOffShowAtAGlance()
    {
        ScreenFixture f;
        QVERIFY(f.load(f.realArguments()));
        QVERIFY(pumpUntil(f.services.clock(), [&] { return !f.state->isConnecting(); }));
        QVERIFY(pumpUntil(f.services.clock(), [&] { return f.state->isVideoEnabled() && f.state->isMicEnabled(); }));
        QTest::qWait(20);
        QVERIFY(!itemByName(f.root, u"callControls"_s)->property("isExpanded").toBool());
        QVERIFY(!f.visible(u"collapsedMicOff"_s));
        QVERIFY(!f.visible(u"collapsedCameraOff"_s));
        const auto muteBadges = [&] {
            int shown = 0;
            for (auto *badge : itemsByName(f.root, u"muteBadge"_s))
                shown += badge->isVisible() ? 1 : 0;
            return shown;
        };
        QCOMPARE(muteBadges(), 0);

        f.state->toggleMic();
        QVERIFY(pumpUntil(f.services.clock(), [&] { return !f.state->isMicEnabled(); }));
        QTRY_VERIFY(f.visible(u"collapsedMicOff"_s));
        QTRY_COMPARE(muteBadges(), 1);
        f.state->toggleCamera();
        QVERIFY(pumpUntil(f.services.clock(), [&] { return !f.state->isVideoEnabled(); }));
        QTRY_VERIFY(f.visible(u"collapsedCameraOff"_s));
        QTRY_VERIFY(!itemsByName(f.root, u"placeholderText"_s).isEmpty());
        QStringList texts;
        for (auto *text : itemsByName(f.root, u"placeholderText"_s))
            texts << text->property("text").toString();
        QVERIFY2(texts.contains(u"Camera off"_s), qPrintable(texts.join(u", "_s)));
        QVERIFY2(!texts.contains(u"Starting camera..."_s), qPrintable(texts.join(u", "_s)));
        // Unfolded, the buttons themselves tell.
        QMetaObject::invokeMethod(itemByName(f.root, u"callControls"_s), "toggleExpanded");
        QTRY_VERIFY(!f.visible(u"collapsedMicOff"_s));
        QCOMPARE(itemByName(f.root, u"micButton"_s)->property("icon").toString(), u"mic_off"_s);
        QVERIFY2(f.qml.warnings().isEmpty(), qPrintable(f.qml.warnings().join(u'\n')));
    }

    // The options sheet leads to the reactions, and a sheet taller than a
    // small window scrolls inside it.
    void optionsLeadToReactionsAndTallSheetsScroll()
    {
        ScreenFixture f;
        QVERIFY(f.load({{u"width"_s, 800}, {u"height"_s, 400}}));
        QMetaObject::invokeMethod(itemByName(f.root, u"utilityBar"_s), "optionsTap");
        QTRY_VERIFY(f.popupVisible(u"reportBlockPopup"_s));
        auto *window = f.qml.window();
        auto *scroll = window->findChild<QQuickItem *>(u"reportBlockScroll"_s);
        QVERIFY(scroll);
        auto *reactions = itemByName(scroll, u"reactionsRow"_s);
        QVERIFY(reactions && reactions->isVisible());
        // The report step of the sheet is taller than the window: it scrolls.
        for (auto *child : scroll->findChildren<QQuickItem *>()) {
            if (child->property("step").isValid())
                child->setProperty("step", u"report"_s);
        }
        QTRY_COMPARE(itemsByName(scroll, u"reasonRow"_s).size(), 5);
        QTRY_VERIFY(scroll->property("contentHeight").toReal() > scroll->height());
        QVERIFY(scroll->height() <= 400);
        for (auto *child : scroll->findChildren<QQuickItem *>()) {
            if (child->property("step").isValid())
                QMetaObject::invokeMethod(child, "close");
        }
        QTRY_VERIFY(!f.popupVisible(u"reportBlockPopup"_s));

        QMetaObject::invokeMethod(itemByName(f.root, u"utilityBar"_s), "optionsTap");
        QTRY_VERIFY(f.popupVisible(u"reportBlockPopup"_s));
        QMetaObject::invokeMethod(itemByName(scroll, u"reactionsRow"_s), "pressed");
        QTRY_VERIFY(f.popupVisible(u"reactionsPicker"_s));
        QTRY_VERIFY(!f.popupVisible(u"reportBlockPopup"_s));
        QVERIFY(!f.state->reportBlock()->isModalOpen());
        QVERIFY2(f.qml.warnings().isEmpty(), qPrintable(f.qml.warnings().join(u'\n')));
    }

    // A reaction floats for 2 seconds; the picker, like every sheet, takes
    // Escape before the call does, and only then does Escape ask how to end.
    void reactionsAndSheetsTakeEscapeFirst()
    {
        ScreenFixture f;
        QVERIFY(f.load({}));
        f.root->forceActiveFocus();
        Q_EMIT f.state->panelRequested(u"reactionsPicker"_s);
        QVERIFY(f.popupVisible(u"reactionsPicker"_s));
        QVERIFY(f.state->isOverlayOpen());
        const bool mic = f.state->isMicEnabled();
        QTest::keyClick(f.qml.window(), Qt::Key_M);
        QCOMPARE(f.state->isMicEnabled(), mic);
        QTest::keyClick(f.qml.window(), Qt::Key_Escape);
        QTRY_VERIFY(!f.popupVisible(u"reactionsPicker"_s));
        QVERIFY(!f.state->isEndDialogShowing());
        QVERIFY(!f.state->isOverlayOpen());

        f.state->sendReaction(u"🔥"_s);
        QCOMPARE(f.state->floatingReactions().size(), 1);
        QCOMPARE(f.state->floatingReactions().first().toMap().value(u"emoji"_s).toString(), u"🔥"_s);
        QCOMPARE(itemByName(f.root, u"floatingReactions"_s)->property("reactions").toList().size(), 1);
        f.services.clock().advance(2000);
        QVERIFY(f.state->floatingReactions().isEmpty());

        // The chat history opens from the chat's long press and closes by
        // Escape, clearing its flag.
        f.state->chat()->setUnreadCount(3);
        QMetaObject::invokeMethod(itemByName(f.root, u"utilityBar"_s), "chatLongPress");
        QVERIFY(f.popupVisible(u"chatHistorySheet"_s));
        QCOMPARE(f.state->chat()->unreadCount(), 0);
        QTest::keyClick(f.qml.window(), Qt::Key_Escape);
        QTRY_VERIFY(!f.popupVisible(u"chatHistorySheet"_s));
        QVERIFY(!f.state->chat()->isHistoryOpen());
        QVERIFY(!f.state->isEndDialogShowing());

        // The heart opens the keep-talking offer, which Escape closes too.
        QMetaObject::invokeMethod(itemByName(f.root, u"endCapsule"_s), "heartTap");
        QVERIFY(f.popupVisible(u"extensionPopup"_s));
        QTest::keyClick(f.qml.window(), Qt::Key_Escape);
        QTRY_VERIFY(!f.popupVisible(u"extensionPopup"_s));
        QVERIFY(!f.state->isEndDialogShowing());

        Q_EMIT f.state->panelRequested(u"conversationHistory"_s);
        QVERIFY(f.popupVisible(u"conversationHistorySheet"_s));
        QTest::keyClick(f.qml.window(), Qt::Key_Escape);
        QTRY_VERIFY(!f.popupVisible(u"conversationHistorySheet"_s));

        f.root->forceActiveFocus();
        QTest::keyClick(f.qml.window(), Qt::Key_Escape);
        QVERIFY(f.state->isEndDialogShowing());
        QVERIFY2(f.qml.warnings().isEmpty(), qPrintable(f.qml.warnings().join(u'\n')));
    }

    // The question cards lie over the call: Escape closes them, and only the
    // next Escape asks how to end.
    void escapeClosesTheQuestionCardsFirst()
    {
        ScreenFixture f;
        QVERIFY(f.load({}));
        // The cards' pager reports a binding loop of its own when it opens
        // (a fault of the overlay, not of the keys).
        for (int i = 0; i < 2; ++i)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"SwipeView.*Binding loop"_s));
        f.state->icebreaker()->setQuestions({{u"q1"_s, u"fun"_s, u"What made you smile today?"_s}});
        QVERIFY(f.state->icebreaker()->toggleCards());
        QVERIFY(f.visible(u"icebreakerOverlay"_s));
        f.root->forceActiveFocus();
        QTest::keyClick(f.qml.window(), Qt::Key_Escape);
        QVERIFY(!f.state->icebreaker()->isVisible());
        QVERIFY(!f.visible(u"icebreakerOverlay"_s));
        QVERIFY(!f.state->isEndDialogShowing());
        QTest::keyClick(f.qml.window(), Qt::Key_Escape);
        QVERIFY(f.state->isEndDialogShowing());
    }

    // The coach's button turns the coach on and off, and belongs to calls
    // with a stranger, never to a direct call.
    void coachButton()
    {
        ScreenFixture f;
        QVERIFY(f.load({}));
        QVERIFY(f.visible(u"aiAssistantButton"_s));
        QVERIFY(!f.state->showAIAssistant());
        QMetaObject::invokeMethod(itemByName(f.root, u"aiAssistantButton"_s), "tapped");
        QVERIFY(f.state->showAIAssistant());
        QVERIFY(itemByName(f.root, u"aiAssistantButton"_s)->property("isActive").toBool());
        QMetaObject::invokeMethod(itemByName(f.root, u"aiAssistantButton"_s), "tapped");
        QVERIFY(!f.state->showAIAssistant());

        ScreenFixture direct;
        QVERIFY(direct.load({{u"isDMCall"_s, true}}));
        for (const auto &name : {u"aiAssistantButton"_s, u"utilityBar"_s, u"endCapsule"_s})
            QVERIFY2(!direct.visible(name), qPrintable(name));
        direct.state->toggleAIAssistant();
        QVERIFY(!direct.state->showAIAssistant());
    }

    // An audio-only direct call is the audio view: its own 1 s tick, the
    // speaker choice, and an end that does not ask.
    void audioOnlyDirectCall()
    {
        ScreenFixture f;
        QVERIFY(f.load({{u"isAudioOnly"_s, true}, {u"isDMCall"_s, true}, {u"partnerName"_s, u"Sam Lee"_s}}));
        QVERIFY(f.visible(u"audioCallView"_s));
        QVERIFY(!f.visible(u"callControls"_s));
        QVERIFY(!f.visible(u"videoLayer"_s));
        QVERIFY(f.visible(u"topBar"_s));
        QCOMPARE(itemByName(f.root, u"avatarInitials"_s)->property("text").toString(), u"SL"_s);
        auto *audio = f.state->audioCall();
        QVERIFY(audio);
        f.services.clock().advance(3000);
        QCOMPARE(audio->elapsedSeconds(), 3);
        QVERIFY(!audio->isSpeakerOn());
        audio->toggleSpeaker();
        QVERIFY(audio->isSpeakerOn());
        f.state->endAudioCall();
        QVERIFY(!f.state->isEndDialogShowing());
        QVERIFY(pumpUntil(f.services.clock(),
                          [&] { return AppNavigator::instance().topPage() != u"VideoRoomScreenV2"_s; }));
        QVERIFY2(f.qml.warnings().isEmpty(), qPrintable(f.qml.warnings().join(u'\n')));

        // A video direct call has no audio view.
        ScreenFixture video;
        QVERIFY(video.load({{u"isDMCall"_s, true}}));
        QVERIFY(!video.state->audioCall());
        QVERIFY(!video.visible(u"audioCallView"_s));
    }

    void closingThePageGivesEverythingBack()
    {
        ScreenFixture f;
        QVERIFY(f.load(f.realArguments()));
        QVERIFY(
            pumpUntil(f.services.clock(), [&] { return !f.state->isConnecting() && f.platform->isMeetingActive(); }));
        const auto stops = f.platform->calls.count(u"stop"_s);
        delete f.root;
        f.root = nullptr;
        pumpIdle();
        QVERIFY(!isVideoChatFlowActive());
        QVERIFY(!KeyboardShortcutManager::instance().isSuspended());
        QCOMPARE(f.wakelock->calls, (QList<QString>{u"enable"_s, u"disable"_s}));
        QCOMPARE(f.platform->calls.count(u"stop"_s), stops + 1);
    }
};

QTEST_MAIN(TestVideoRoomScreen)
#include "tst_video_room_screen.moc"
