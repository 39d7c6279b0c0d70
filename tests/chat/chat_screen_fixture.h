/*
 * Builds and takes down the whole world one chat screen test runs in. setUp has to come first,
 * because chat(), userId(), pump() and await() dereference what it creates; open() then makes the
 * screen's controller on the services' root and waits until it is initialized. Waiting goes
 * through pump() or await(), which drive the virtual clock. The factories and instances that setUp
 * replaces are process-wide, so tearDown must run before the next test starts.
 */
#pragma once

// The chat screen's test fixture: a root of fake services, the stand-in backend, a
// signed-in identity, the virtual clock, recorded analytics and fake sound
// devices, and the screen's controller opened on top of them. The chat
// screen's tests share it instead of building the same world each.

#include "chat/chat_home_state.h"
#include "chat/session_management_service.h"
#include "fake_identity_client.h"
#include "manual_clock.h"
#include "routes_chat.h"
#include "task_probe.h"
#include "test_backend.h"
#include "test_services.h"

#include "foundation/mixpanel_analytics_service.h"
#include "foundation/preferences.h"
#include "platform/analytics_sink.h"
#include "platform/audio_input_devices.h"
#include "platform/audio_player.h"
#include "platform/audio_recorder.h"
#include "platform/fake_audio_player.h"
#include "platform/fake_audio_recorder.h"
#include "platform/microphone_permission.h"
#include "voice/tts_service.h"
#include "voice/voice_recording_service.h"

#include <QPointer>

#include <memory>

namespace tovana::test {

class ChatScreenFixture
{
public:
    enum class Microphone { Default, Present };

    // With Microphone::Present the fake input list offers one.
    void setUp(Microphone microphone = Microphone::Default)
    {
        _services = std::make_unique<TestServices>();
        _backend = std::make_unique<TestBackend>();
        _clock = std::make_unique<ManualClockGuard>();
        (*_clock)->setNow(1'760'000'000'000);
        // Comes after the backend, whose demo token the identity hands out.
        _identity = std::make_unique<FakeIdentityGuard>();
        (*_identity)->signedIn = true;
        (*_identity)->idToken = (**_backend).demoToken();
        chat().eventPauseMs = 0;
        SessionManagementService::resetForTesting();
        _analytics = _services->analyticsSink();
        // await() runs on the virtual clock, so the clock guard has to exist by now.
        await(MixpanelAnalyticsService::instance().initialize());
        // The screen sets up narration and the recorder; no sound device here.
        AudioPlayer::setFactory([] { return std::make_unique<FakeAudioPlayer>(); });
        // The factory reads this flag each time a recorder is made, so a test can set it after
        // setUp and before recording starts.
        _recorderStartFails = false;
        AudioRecorder::setFactory([this] {
            auto made = std::make_unique<FakeAudioRecorder>();
            made->startFails = _recorderStartFails;
            // The caller owns the recorder; the fixture only watches it, and the QPointer turns
            // null once the recorder is deleted.
            _recorder = made.get();
            return made;
        });
        _permission = std::make_shared<FakeMicrophonePermission>();
        MicrophonePermission::setInstance(_permission);
        // With Default, _inputs stays null and the device list is left alone; tearDown tests the
        // same pointer to know whether there is something to undo.
        if (microphone == Microphone::Present) {
            _inputs = std::make_shared<FakeAudioInputDevices>(true);
            AudioInputDevices::setInstance(_inputs);
        }
        TTSService::resetClassStateForTesting();
        VoiceRecordingService::resetForTesting();
        signIn((**_backend).demoToken());
    }

    void tearDown()
    {
        // A test that never called open() has no controller to dispose.
        if (_state)
            _state->dispose();
        // The condition never holds, so only the 30 ms limit ends this. Work left over after
        // dispose can run out while the services still exist.
        pump([] { return false; }, 30);
        _state.reset();
        VoiceRecordingService::resetForTesting();
        TTSService::resetClassStateForTesting();
        AudioPlayer::setFactory(nullptr);
        // This factory captured the fixture itself, so it must not outlive it.
        AudioRecorder::setFactory(nullptr);
        MicrophonePermission::setInstance(nullptr);
        if (_inputs) {
            AudioInputDevices::setInstance(nullptr);
            _inputs.reset();
        }
        // Reverse order of setUp: the services went in first and go out last.
        _identity.reset();
        _clock.reset();
        _backend.reset();
        _services.reset();
    }

    standin::ChatArea &chat() { return *(**_backend).area<standin::ChatArea>(); }
    QString userId() { return (**_backend).demo().userId; }

    // Runs on the virtual clock until done() holds; realMs limits the wait in real time.
    template<typename Pred>
    bool pump(Pred done, int realMs = kRealTimeLimitMs)
    {
        return pumpUntil(**_clock, done, realMs);
    }

    template<typename T>
    T await(QCoro::Task<T> task)
    {
        return awaitInVirtualTime(**_clock, std::move(task));
    }

    void signIn(const QString &token)
    {
        await(Preferences::instance().saveUserToken(token));
        await(Preferences::instance().saveUserId(userId()));
    }

    // A new screen, opened on sessionId (none: a new conversation).
    ChatHomeState &open(const QString &sessionId = {})
    {
        // A second call replaces the controller, so a reference from an earlier call is no longer
        // valid.
        _state = std::make_unique<ChatHomeState>(_services->root());
        await(_state->initialize(ChatHomeState::Arguments{sessionId, {}, {}, {}}));
        return *_state;
    }

    // How often analytics heard of the event key.
    int tracked(const QString &key) const
    {
        // Each comparison adds 1 or 0. A call without an event_key reads as an empty string and
        // does not match a real key.
        int n = 0;
        for (const auto &call : _analytics->callsOf(QStringLiteral("track")))
            n += call.properties.value(QStringLiteral("event_key")).toString() == key;
        return n;
    }

    std::unique_ptr<TestServices> _services;
    std::unique_ptr<TestBackend> _backend;
    std::unique_ptr<FakeIdentityGuard> _identity;
    std::unique_ptr<ManualClockGuard> _clock;
    std::shared_ptr<RecordingAnalyticsSink> _analytics;
    std::shared_ptr<FakeMicrophonePermission> _permission;
    std::shared_ptr<FakeAudioInputDevices> _inputs;
    QPointer<FakeAudioRecorder> _recorder;
    bool _recorderStartFails = false;
    std::unique_ptr<ChatHomeState> _state;
};

} // namespace tovana::test
