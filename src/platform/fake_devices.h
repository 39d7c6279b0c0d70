#pragma once

namespace tovana {

// A developer machine without a camera or microphone (a virtual display) can
// still walk the whole match flow and try the voice features: a fake camera,
// camera and microphone granted, and a recorder that writes a stand-in file,
// which counts as the microphone push-to-talk and dictation look for.
void installFakeDevices();

} // namespace tovana
