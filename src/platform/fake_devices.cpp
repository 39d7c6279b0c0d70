#include "fake_devices.h"

#include "audio_input_devices.h"
#include "audio_recorder.h"
#include "camera_capture.h"
#include "fake_audio_recorder.h"
#include "fake_camera_capture.h"
#include "runtime_permissions.h"

namespace tovana {

void installFakeDevices()
{
    CameraCapture::setFactory([](QObject *parent) { return new FakeCameraCapture(parent); });
    RuntimePermissions::setInstance(std::make_shared<FakeRuntimePermissions>());
    // Push-to-talk and dictation record a stand-in file, loud enough for a
    // couple of minutes, which the speech stand-in transcribes.
    AudioRecorder::setFactory([] {
        auto recorder = std::make_unique<FakeAudioRecorder>();
        recorder->fileSize = 2'000'000;
        return recorder;
    });
    AudioInputDevices::setInstance(std::make_shared<FakeAudioInputDevices>(true));
}

} // namespace tovana
