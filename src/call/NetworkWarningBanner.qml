import QtQuick
import Tovana.Design
import Tovana.Call

// A strip under the top bar while the connection is weak.
Rectangle {
    id: root

    property bool isPoor: false

    implicitHeight: 40
    radius: TovanaTheme.radius3
    // White reads on the deepened red; the amber strip carries dark text.
    color: isPoor ? TovanaTheme.alpha(Qt.darker(TovanaTheme.danger, 1.25), 0.92) : TovanaTheme.alpha(TovanaTheme.warning, 0.95)
    readonly property color ink: isPoor ? TovanaTheme.white : TovanaTheme.ink

    Row {
        anchors.left: parent.left
        anchors.leftMargin: TovanaTheme.space3
        anchors.verticalCenter: parent.verticalCenter
        spacing: TovanaTheme.space2
        CallIcon {
            anchors.verticalCenter: parent.verticalCenter
            width: 18
            height: 18
            name: root.isPoor ? "wifi_off" : "wifi"
            color: root.ink
        }
        Text {
            objectName: "networkText"
            anchors.verticalCenter: parent.verticalCenter
            text: root.isPoor ? "Poor connection - video quality may be affected" : "Unstable connection - trying to stabilize..."
            color: root.ink
            font.pixelSize: TovanaTheme.fontSizeSm
            font.weight: Font.Medium
        }
    }
}
