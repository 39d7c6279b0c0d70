// The call screen's page over its state: a practice call and a real call on
// a scripted meeting, the connecting and error views, keys with and without
// a focused text field, the end dialog and the page's teardown.
#include "call/call_key_map.h"
#include "incall/chat_feature.h"
#include "incall/photo_feature.h"
#include "incall/video_room_screen_state.h"

#include "call/call_roster.h"
#include "call/in_call_message.h"
#include "call/video_room_controller.h"
#include "foundation/env_config.h"
#include "foundation/preferences.h"
#include "matchmaking/video_chat_flow.h"
#include "platform/app_lifecycle.h"
#include "platform/connectivity.h"
#include "platform/desktop_background.h"
#include "platform/fake_camera_capture.h"
#include "platform/scripted_meeting_platform.h"
#include "platform/wakelock.h"
#include "qml_load_helper.h"
#include "routes_in_call.h"
#include "routes_video_rooms.h"
#include "shell/app_navigator.h"
#include "shell/keyboard_shortcut_manager.h"
#include "task_probe.h"
#include "test_backend.h"
#include "test_services.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

namespace {

struct ScreenFixture
{
    ScreenFixture()
    {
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
        MeetingPlatform::setInstance(nullptr);
        Connectivity::setInstance(nullptr);
        Wakelock::setInstance(nullptr);
        CameraCapture::setFactory({});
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
    bool visible(const QString &name) { return itemByName(root, name) && itemByName(root, name)->isVisible(); }
    // The sheets and dialogs are popups over the window, not items of the page.
    bool popupVisible(const QString &name)
    {
        auto *popup = qml.window()->findChild<QObject *>(name);
        return popup && popup->property("visible").toBool();
    }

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
        QCOMPARE(f.state->elapsedText(), u"0:03"_s);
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
        QVERIFY(
            pumpUntil(f.services.clock(), [&] { return f.platform->isMeetingActive() && !f.state->isConnecting(); }));
        const auto samId = f.backend->second().userId;
        MeetingAttendee sam;
        sam.attendeeId = u"sam"_s;
        sam.externalUserId = samId;
        f.platform->putAttendee(sam);
        QVERIFY(pumpUntil(f.services.clock(), [&] { return f.state->roster()->count() == 2; }));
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
        QTest::newRow("Escape in a field still asks") << int(Qt::Key_Escape) << true << false << true;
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
        QTest::qWait(500); // the snap and the controls' slide settle
        QStringList names{u"selfViewFrame"_s, u"skipButton"_s,        u"endCapsule"_s, u"callControls"_s,
                          u"utilityBar"_s,    u"aiAssistantButton"_s, u"topBar"_s};
        if (chatOpen)
            names.append(u"messagesOverlay"_s); // the chat panel stands clear of the bars and the capsule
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
