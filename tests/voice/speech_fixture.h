#pragma once

#include "task_probe.h"
#include "test_backend.h"
#include "test_services.h"

#include "platform/audio_player.h"
#include "platform/audio_recorder.h"
#include "platform/fake_audio_player.h"
#include "platform/fake_audio_recorder.h"
#include "platform/fake_voice_frame_source.h"
#include "platform/microphone_permission.h"
#include "platform/secure_store.h"
#include "platform/voice_frame_source.h"
#include "routes_speech.h"
#include "voice/speech_service_config.h"
#include "voice/tts_service.h"
#include "voice/voice_recording_service.h"
#include "voice/whisper_transcription_service.h"

#include <QPointer>
#include <QTest>

#include <functional>

namespace tovana::test {

// A root of fakes (virtual time, fresh stores with both keys), a stand-in
// serving both speech services, and the scriptable audio fakes in place of Qt Multimedia.
class SpeechFixture
{
public:
    SpeechFixture()
    {
        // The members are already built here, so the fake root is current and the server is
        // listening.
        SpeechServiceConfig::setTextToSpeechOriginForTesting(backend->origin());
        SpeechServiceConfig::setSpeechToTextOriginForTesting(backend->origin());
        setKey(SpeechServiceConfig::kTextToSpeechKeyEntry, QStringLiteral("sk_test_tts"));
        setKey(SpeechServiceConfig::kSpeechToTextKeyEntry, QStringLiteral("gsk_test_stt"));
        AudioPlayer::setFactory([] { return std::make_unique<FakeAudioPlayer>(); });
        // This factory and the frame source's capture this, so the destructor must clear them
        // before the fixture's memory goes.
        AudioRecorder::setFactory([this] {
            auto recorder = std::make_unique<FakeAudioRecorder>();
            recorder->fileSize = nextFileSize;
            // The caller owns the recorder; the fixture only watches the latest one made.
            lastRecorder = recorder.get();
            return recorder;
        });
        VoiceFrameSource::setFactory([this]() -> std::unique_ptr<VoiceFrameSource> {
            if (!frameSourceAvailable)
                return nullptr;
            auto source = std::make_unique<FakeVoiceFrameSource>();
            frames = source.get();
            return source;
        });
        MicrophonePermission::setInstance(permission);
        TTSService::resetClassStateForTesting();
        VoiceRecordingService::resetForTesting();
        WhisperTranscriptionService::resetForTesting();
    }

    ~SpeechFixture()
    {
        // The services are reset while the fakes, the root and the server still exist, since
        // members are destroyed only after this body.
        VoiceRecordingService::resetForTesting();
        WhisperTranscriptionService::resetForTesting();
        TTSService::resetClassStateForTesting();
        AudioPlayer::setFactory(nullptr);
        AudioRecorder::setFactory(nullptr);
        VoiceFrameSource::setFactory(nullptr);
        MicrophonePermission::setInstance(nullptr);
        SpeechServiceConfig::setTextToSpeechOriginForTesting({});
        SpeechServiceConfig::setSpeechToTextOriginForTesting({});
        ManualClock::settle();
    }

    static void setKey(const char *entry, const QString &value)
    {
        // done() is checked without waiting, so the write has to complete as soon as it starts. A
        // failed QVERIFY marks the test failed but returns only from this function.
        TaskProbe<void> write(SecureStore::instance().write(QString::fromLatin1(entry), value));
        QVERIFY(write.done());
    }

    standin::SpeechArea &speech() { return *backend->area<standin::SpeechArea>(); }

    // Moves virtual time on in small steps while real loopback traffic flows,
    // until done() holds or limitMs of virtual time have passed.
    bool runUntil(const std::function<bool()> &done, qint64 limitMs, qint64 stepMs = 50)
    {
        // With limitMs 100 and stepMs 50, rounds start at 0, 50 and 100. Each gives real traffic
        // up to five 2 ms waits, fewer once done() holds, before the clock moves.
        for (qint64 passed = 0; passed <= limitMs; passed += stepMs) {
            for (int i = 0; i < 5 && !done(); ++i)
                QTest::qWait(2);
            // The answers on their way land before time moves past them.
            if (!waitForAnswers())
                return false;
            if (done())
                return true;
            clock->advance(stepMs);
        }
        return done();
    }

    // Order matters: clock is taken from services, so services must come first. Destruction runs
    // in reverse, which stops the backend before the root goes.
    TestServices services;
    ManualClock *clock = &services.clock();
    TestBackend backend;
    std::shared_ptr<FakeMicrophonePermission> permission = std::make_shared<FakeMicrophonePermission>();
    // QPointer turns null when the service deletes the recorder, so a test can check it instead of
    // reading a dangling pointer.
    QPointer<FakeAudioRecorder> lastRecorder;
    QPointer<FakeVoiceFrameSource> frames;
    // Set to false before a source is requested to make the factory return null, as on a machine
    // without an input.
    bool frameSourceAvailable = true;
    // Copied into a recorder when it is made; later changes affect only the next recorder.
    qint64 nextFileSize = 20000;
};

} // namespace tovana::test
