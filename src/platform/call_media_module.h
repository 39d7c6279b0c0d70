#pragma once

// The call media module's two entry points, resolved by name at run time.
namespace tovana {
class CallMediaEngine;
}

extern "C" {
// Initialises GStreamer and looks the engine's elements up; what makes the
// first engine slow. Safe on any thread.
using TovanaCallMediaLoad = void (*)();
// A new engine (the caller owns it), or nullptr where elements are missing.
using TovanaCallMediaCreate = tovana::CallMediaEngine *(*)(bool machineDevices);
}
