import QtQuick
import Tovana.Call

// One reaction rising from the middle of the call: it swings from side to
// side, turns, grows then shrinks, and fades.
Item {
    id: root
    objectName: "floatingReaction"

    property string emoji: ""
    // Microseconds since the epoch at its creation; every start value comes
    // from it.
    property double createdMicros: CallViewGeometry.nowMs() * 1000
    property real areaWidth: parent ? parent.width : 0
    property real areaHeight: parent ? parent.height : 0

    readonly property var motion: CallViewGeometry.reactionMotion(createdMicros)
    property real p: 0

    function easeOutCubic(t) { return 1 - Math.pow(1 - t, 3) }
    function easeInCubic(t) { return t * t * t }
    function easeInOutSine(t) { return -(Math.cos(Math.PI * t) - 1) / 2 }
    function easeOutBack(t) { const c1 = 1.70158; const c3 = c1 + 1; return 1 + c3 * Math.pow(t - 1, 3) + c1 * Math.pow(t - 1, 2) }
    function easeInOutQuad(t) { return t < 0.5 ? 2 * t * t : 1 - Math.pow(-2 * t + 2, 2) / 2 }

    readonly property real rise: -350 * easeOutCubic(p)
    readonly property real fade: p < 0.5 ? 1 : (p > 0.85 ? 0 : 1 - easeInCubic((p - 0.5) / 0.35))
    readonly property real grow: p < 0.3 ? 0.5 + 0.7 * easeOutBack(p / 0.3)
                                 : (p < 0.5 ? 1.2 - 0.2 * easeInOutQuad((p - 0.3) / 0.2)
                                            : 1.0 - 0.2 * easeInCubic((p - 0.5) / 0.5))
    readonly property real sway: motion.swayAmplitude * easeInOutSine(p) * ((4 * p) % 2 < 1 ? 1 : -1)
    readonly property real turn: -0.1 + 0.2 * easeInOutSine(p)

    x: areaWidth / 2 - 24 + motion.startHorizontalOffset + sway
    // The text's bottom edge sits 40 % of the height up and moves by `rise`.
    y: areaHeight - (0.4 * areaHeight + rise + motion.startVerticalOffset) - height
    width: 64
    height: 64

    SequentialAnimation {
        running: true
        PauseAnimation { duration: root.motion.startDelayMs }
        NumberAnimation { target: root; property: "p"; from: 0; to: 1; duration: root.motion.durationMs }
    }

    Text {
        objectName: "reactionEmoji"
        anchors.centerIn: parent
        text: root.emoji
        font: CallViewGeometry.emojiFont(48)
        // Distance-field text has no colour glyphs.
        renderType: Text.NativeRendering
        opacity: root.fade
        scale: root.grow
        rotation: root.turn * 180 / Math.PI
        style: Text.Normal
    }
}
