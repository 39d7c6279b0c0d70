import QtQuick
import Tovana.Frame

// The animated brand mark. It turns in cycles of random length, curve and
// sense while `animate` is on, spins steadily while `fastSpin` is switched
// on, and squeezes and bounces when pressed. The hand cursor shows only
// when the host handles taps (`tappable`).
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
        onTapped: root.tap()
    }

    TovanaLogoPainter {
        id: painter
        objectName: "logoPainter"
        anchors.centerIn: parent
        width: root.size
        height: root.size
        scale: controller.scale
        primaryColor: root.primaryColor
        accentColor: root.accentColor
        progress: controller.progress
        direction: controller.direction
        widthFactor: controller.widthFactor
        turns: controller.rotation
        fastSpin: controller.painterFastSpin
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
