import QtQuick
import Tovana.Design

// A slow breathing of `target`'s scale, from `low` up to `high` and back in
// `periodMs`, while `running`. Each frame of it redraws the window, so it
// runs on the scene graph (an animator: no work on the GUI thread per
// frame); where the processor rasterises, a frame costs the whole window's
// pixels, and it steps `stepsPerSecond` times a second instead.
QtObject {
    id: root

    property Item target
    property bool running: false
    property real low: 0.95
    property real high: 1.05
    property int periodMs: 2400
    property int stepsPerSecond: 5
    readonly property bool stepped: SceneRenderer.softwareRasterised

    readonly property SequentialAnimation smoothBreath: SequentialAnimation {
        objectName: "smoothBreath"
        loops: Animation.Infinite
        running: root.running && !root.stepped && root.target !== null
        ScaleAnimator {
            target: root.target
            from: root.low
            to: root.high
            duration: root.periodMs / 2
            easing.type: Easing.InOutQuad
        }
        ScaleAnimator {
            target: root.target
            from: root.high
            to: root.low
            duration: root.periodMs / 2
            easing.type: Easing.InOutQuad
        }
    }

    readonly property Timer steppedBreath: Timer {
        objectName: "steppedBreath"
        property int step: 0
        readonly property int steps: Math.max(2, Math.round(root.periodMs * root.stepsPerSecond / 1000))
        interval: Math.round(1000 / root.stepsPerSecond)
        repeat: true
        running: root.running && root.stepped && root.target !== null
        onTriggered: {
            step = (step + 1) % steps
            // Up in the first half of the period, down in the second, on
            // the smooth breath's in-out curve.
            const half = 2 * step / steps
            const t = half <= 1 ? half : 2 - half
            const eased = t < 0.5 ? 2 * t * t : 1 - Math.pow(-2 * t + 2, 2) / 2
            root.target.scale = root.low + (root.high - root.low) * eased
        }
    }
}
