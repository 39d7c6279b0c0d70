import QtQuick
import Tovana.Design

// The pulsing orb with its ripples while the search runs; the animations
// pause with the other decorations when the window is idle or hidden, and
// while the orb itself is hidden (its page under another).
Item {
    id: orb
    readonly property bool moving: visible && ActivityMonitor.decorationsRunning

    Repeater {
        model: 3
        Rectangle {
            id: ring
            required property int index
            property real progress
            anchors.centerIn: parent
            width: orb.width * (0.45 + 0.55 * progress)
            height: width
            radius: width / 2
            color: "transparent"
            border.width: 2
            border.color: TovanaTheme.alpha(TovanaTheme.brand, 0.5 * (1 - progress))
            NumberAnimation on progress {
                from: 0; to: 1; duration: 2400; loops: Animation.Infinite
                running: true
                paused: !orb.moving
            }
            Component.onCompleted: progress = index / 3
        }
    }
    Rectangle {
        id: core
        anchors.centerIn: parent
        width: orb.width * 0.45
        height: width
        radius: width / 2
        gradient: Gradient {
            GradientStop { position: 0; color: TovanaTheme.brand }
            GradientStop { position: 1; color: TovanaTheme.deepBrand }
        }
        SequentialAnimation on scale {
            loops: Animation.Infinite
            running: true
            paused: !orb.moving
            NumberAnimation { from: 0.94; to: 1.06; duration: 1200; easing.type: Easing.InOutSine }
            NumberAnimation { from: 1.06; to: 0.94; duration: 1200; easing.type: Easing.InOutSine }
        }
        TvIcon { anchors.centerIn: parent; name: "search"; size: 40; color: TovanaTheme.white }
    }
}
