import QtQuick
import Tovana.Design

// Floating white particles over a screen; `particles` is a list of
// {x, size, speed, opacity, phase}. `time` runs 0 to 1 every `periodMs`, only
// while there are particles to move, the field is shown and someone uses the
// window; a pause holds them where they are.
ParticlePainter {
    id: root

    property int periodMs: 20000
    property bool running: true
    readonly property bool moving: running && visible && ActivityMonitor.decorationsRunning
    // Without particles there is nothing to draw, and no window-sized
    // texture to keep.
    visible: particles.length > 0

    NumberAnimation {
        id: drift
        target: root
        property: "time"
        from: 0
        to: 1
        duration: root.periodMs
        loops: Animation.Infinite
    }

    function follow() {
        if (!moving) {
            if (drift.running && !drift.paused)
                drift.pause()
        } else if (drift.paused) {
            drift.resume()
        } else if (!drift.running) {
            drift.start()
        }
    }
    onMovingChanged: follow()
    Component.onCompleted: follow()
}
