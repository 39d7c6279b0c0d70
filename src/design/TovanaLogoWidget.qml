import QtQuick
import Tovana.Design

// The animated brand mark. It turns in cycles of random length, curve and
// sense while `animate` is on, spins steadily while `fastSpin` is switched
// on, and squeezes and bounces when pressed. The hand cursor shows only
// when the host handles taps (`tappable`). The turning holds still while
// nobody is using the window; the fast spin, which shows that the app is
// listening, holds only while the window cannot be seen. Both hold while the
// logo itself is hidden (a tab out of view, a page under another): each
// frame of a hidden logo would still redraw the window.
Item {
    id: root

    property real size: 120
    property bool animate: true
    property color primaryColor: "white"
    property color accentColor: TovanaTheme.brand
    property bool fastSpin: false
    property bool tappable: false
    readonly property alias controller: controller

    signal tap()

    implicitWidth: size
    implicitHeight: size

    TovanaLogoController {
        id: controller
        animate: root.animate
        fastSpin: root.fastSpin
        paused: !root.visible
                || (root.fastSpin ? !ActivityMonitor.windowShown : !ActivityMonitor.decorationsRunning)
        onTapped: root.tap()
    }

    // A white disc crossed by two accent ovals at right angles, a small white
    // disc in the middle. Each shape is drawn once; a frame only moves them.
    Item {
        id: mark
        objectName: "logoMark"
        anchors.centerIn: parent
        width: root.size
        height: root.size
        scale: controller.scale

        readonly property real unit: width / 512
        // The ovals are drawn at their tallest and only ever shrunk, so they
        // stay sharp.
        readonly property real tallest: 1.1

        Rectangle {
            anchors.centerIn: parent
            width: 421 * mark.unit
            height: width
            radius: width / 2
            color: "white"
            antialiasing: true
        }
        Repeater {
            model: 2
            Item {
                required property int index
                anchors.fill: parent
                rotation: controller.angle + 90 * index
                EllipsePainter {
                    anchors.centerIn: parent
                    width: 322 * mark.unit
                    height: 200 * mark.unit * mark.tallest
                    color: root.accentColor
                    // Drawn at twice the size and filtered down, so the edge
                    // stays smooth at any turn.
                    textureSize: Qt.size(2 * width, 2 * height) // qmllint disable type
                    smooth: true
                    transform: Scale {
                        origin.x: 161 * mark.unit
                        origin.y: 100 * mark.unit * mark.tallest
                        yScale: controller.ovalScale / mark.tallest
                    }
                }
            }
        }
        Rectangle {
            anchors.centerIn: parent
            width: 88 * mark.unit
            height: width
            radius: width / 2
            scale: controller.innerScale
            color: "white"
            antialiasing: true
        }
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: root.tappable ? Qt.PointingHandCursor : Qt.ArrowCursor
        onPressed: controller.tapDown()
        onReleased: (mouse) => {
            if (containsMouse)
                controller.tapUp()
            else
                controller.tapCancel()
        }
        onCanceled: controller.tapCancel()
    }
}
