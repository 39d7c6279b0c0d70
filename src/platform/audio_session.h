#pragma once

#include <QCoroTask>

#include <memory>

namespace tovana {

// How spoken playback (or, for dictation, recording beside playback) should
// share the audio devices with other apps.
struct AudioSessionConfig
{
    enum class Category { Playback, PlayAndRecord };
    enum class Mode { SpokenAudio, Default };
    // Who holds the output meanwhile: we for good, or we alone for a while.
    enum class Focus { Gain, GainTransientExclusive };
    // Option bits: mix with others 1, duck others 2, allow Bluetooth 4,
    // default to speaker 8.
    static constexpr int kMixWithOthers = 1;
    static constexpr int kDuckOthers = 2;
    static constexpr int kAllowBluetooth = 4;
    static constexpr int kDefaultToSpeaker = 8;

    Category category = Category::Playback;
    int options = kDefaultToSpeaker | kAllowBluetooth | kMixWithOthers | kDuckOthers;
    Mode mode = Mode::SpokenAudio;
    Focus focus = Focus::Gain;
    // Speech content for voice communication (recording) rather than media.
    bool voiceCommunication = false;

    // Dictation: record beside playback, speech for voice communication, the
    // output ours alone while it lasts.
    static AudioSessionConfig playAndRecord()
    {
        AudioSessionConfig config;
        config.category = Category::PlayAndRecord;
        config.options = 0;
        config.mode = Mode::Default;
        config.focus = Focus::GainTransientExclusive;
        config.voiceCommunication = true;
        return config;
    }
    // Back to playback once dictation is gone: other audio ducked.
    static AudioSessionConfig playbackAfterRecording()
    {
        AudioSessionConfig config;
        config.options = kDuckOthers;
        config.mode = Mode::Default;
        return config;
    }
};

// The shared audio session of mobile systems. Desktop systems mix every app's
// output themselves, so the desktop session accepts everything and does nothing.
class AudioSession
{
public:
    virtual ~AudioSession() = default;

    virtual QCoro::Task<> configure(AudioSessionConfig config) = 0;
    virtual QCoro::Task<> setActive(bool active) = 0;

    static AudioSession &instance();
    // nullptr restores the desktop session.
    static void setInstance(std::shared_ptr<AudioSession> session);
};

class DesktopAudioSession final : public AudioSession
{
public:
    QCoro::Task<> configure(AudioSessionConfig) override { co_return; }
    QCoro::Task<> setActive(bool) override { co_return; }
};

} // namespace tovana
