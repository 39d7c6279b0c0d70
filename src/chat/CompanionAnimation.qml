import QtQuick
import Qt.labs.lottieqt
import Tovana.Chat
import Tovana.Design

// The companion's idle animation. The manager times each run and picks the
// file; this view plays it. Without a manager the blinking loops on its own.
// It holds still while nobody uses the window, and while it is hidden (its
// page out of view), and goes on when both are over.
Item {
    id: root
    objectName: "companionAnimation"

    property ChatAnimationManager manager: null
    readonly property url source: manager ? manager.currentAnimationUrl
                                          : "qrc:/assets/animations/just_blinking_animation.json"
    readonly property alias lottie: lottie
    // Someone can see it move: the window is in use and the item shown.
    readonly property bool seen: root.visible && ActivityMonitor.decorationsRunning

    implicitWidth: 96
    implicitHeight: 96

    LottieAnimation {
        id: lottie
        // The files are drawn on a 200 × 200 canvas.
        width: 200
        height: 200
        anchors.centerIn: parent
        scale: Math.min(root.width, root.height) / 200
        source: root.source
        autoPlay: root.seen
        loops: root.manager ? 1 : LottieAnimation.Infinite
        quality: LottieAnimation.HighQuality
    }

    // A run the manager started while nobody could see it; it plays from
    // its start once someone can.
    property bool startPending: false

    Connections {
        target: root.manager
        function onIdleRunningChanged() {
            if (!root.manager.idleRunning) {
                lottie.pause()
            } else if (root.seen) {
                root.startPending = false
                lottie.start()
            } else {
                root.startPending = true
            }
        }
    }
    onSeenChanged: {
        if (!root.seen) {
            lottie.pause()
        } else if (!root.manager || root.manager.idleRunning) {
            if (root.startPending)
                lottie.start()
            else
                lottie.play()
            root.startPending = false
        }
    }
}
