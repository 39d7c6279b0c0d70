#pragma once

#include "matchmaking/connect_home_state.h"
#include "matchmaking/connect_match_flow.h"
#include "matchmaking/verse_service.h"
#include "matchmaking/video_chat_flow.h"

#include "call/video_chat_api.h"
#include "foundation/mixpanel_analytics_service.h"
#include "foundation/preferences.h"
#include "platform/analytics_sink.h"
#include "platform/audio_player.h"
#include "platform/camera_capture.h"
#include "platform/fake_audio_player.h"
#include "platform/fake_camera_capture.h"
#include "platform/runtime_permissions.h"
#include "routes_video_matchmaking.h"
#include "test_services.h"
#include "video_fixture.h"

#include <memory>

namespace tovana::test {

// A composition root of fakes, made before the video fixture so that its
// clock and stores go into this root.
struct ConnectRoot
{
    TestServices services;
};

// A signed-in demo person, the stand-in's queue without its scripted
// partner, fake camera, audio and permissions, and recorded analytics.
struct ConnectFixture : ConnectRoot, VideoFixture
{
    ConnectFixture()
    {
        run(Preferences::instance().saveUserToken(backend->demoToken()));
        run(Preferences::instance().saveUserId(backend->demo().userId));
        queue().scriptedPartnerAfterMs = -1;
        CameraCapture::setFactory([this](QObject *parent) {
            auto *camera = new FakeCameraCapture(parent);
            camera->cameras = cameras;
            camera->startBehaviour = cameraStart;
            ++camerasMade;
            return camera;
        });
        AudioPlayer::setFactory([] { return std::make_unique<FakeAudioPlayer>(); });
        services.startAnalytics();
        VideoChatFlow::resetForTesting();
    }
    ~ConnectFixture()
    {
        CameraCapture::setFactory({});
        AudioPlayer::setFactory(nullptr);
        VideoChatFlow::resetForTesting();
    }

    standin::VideoMatchmakingArea &queue() { return *backend->area<standin::VideoMatchmakingArea>(); }

    // A screen on the connect tab with its start-up loads finished.
    std::unique_ptr<ConnectHomeState> makeScreen(bool active = true)
    {
        auto screen = std::make_unique<ConnectHomeState>(
            ConnectServices{&services.root(), &api, &*clock, permissions.get(), &verses});
        screen->setActive(active);
        settle();
        return screen;
    }
    // Lets loads and loopback answers through, moving the clock a little.
    void settle(int virtualMs = 200) { QVERIFY(advanceInSteps(*clock, virtualMs, 10)); }
    bool waitForPrompt(ConnectMatchFlow *flow, const QString &name)
    {
        return pumpUntil(
            *clock, [&] { return flow->prompt() == name; }, 5000);
    }
    bool waitUntilIdle(ConnectMatchFlow *flow)
    {
        return pumpUntil(
            *clock, [&] { return !flow->isStarting() && !flow->isJoining(); }, 5000);
    }
    int tracked(const QString &event) const
    {
        return sink->propertiesOf(MixpanelAnalyticsService::formatEventName(event)).size();
    }
    // Every gate passes by itself: phase 1 known, photo stored, guidelines accepted.
    void passGates()
    {
        Preferences::instance().setBool(ConnectMatchFlow::phase1Key(backend->demo().userId), true);
        Preferences::instance().setString(QStringLiteral("profile_image_url"),
                                          QStringLiteral("https://cdn.example/p.jpg"));
        Preferences::instance().setBool(QStringLiteral("general_guidelines_acknowledged"), true);
    }

    VideoChatApi api;
    VerseService verses{&*clock};
    std::shared_ptr<FakeRuntimePermissions> permissions = std::make_shared<FakeRuntimePermissions>();
    std::shared_ptr<RecordingAnalyticsSink> sink = services.analyticsSink();
    QStringList cameras{QStringLiteral("Fake camera")};
    FakeCameraCapture::StartBehaviour cameraStart = FakeCameraCapture::StartBehaviour::Ready;
    int camerasMade = 0;
};

} // namespace tovana::test
