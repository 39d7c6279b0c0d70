import QtQuick
import Tovana.Frame

// Floating white particles over a screen; `particles` is a list of
// {x, size, speed, opacity, phase}. `time` runs 0 to 1 every `periodMs`.
ParticlePainter {
    id: root

    property int periodMs: 20000
    property bool running: true

    NumberAnimation on time {
        from: 0
        to: 1
        duration: root.periodMs
        loops: Animation.Infinite
        running: root.running
    }
}
