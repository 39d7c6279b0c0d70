import QtQuick
import Qt.labs.lottieqt
import Tovana.Chat

// The companion's idle animation. The manager times each run and picks the
// file; this view plays it. Without a manager the blinking loops on its own.
Item {
    id: root
    objectName: "companionAnimation"

    property ChatAnimationManager manager: null
    readonly property url source: manager ? manager.currentAnimationUrl
                                          : "qrc:/assets/animations/just_blinking_animation.json"
    readonly property alias lottie: lottie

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
        autoPlay: true
        loops: root.manager ? 1 : LottieAnimation.Infinite
        quality: LottieAnimation.HighQuality
    }

    Connections {
        target: root.manager
        function onIdleRunningChanged() {
            if (root.manager.idleRunning)
                lottie.start()
            else
                lottie.pause()
        }
    }
}
