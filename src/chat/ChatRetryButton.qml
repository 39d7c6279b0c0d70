import QtQuick
import QtQuick.Controls
import Tovana.Design

// Asks for a failed answer once more.
Rectangle {
    id: root

    signal retry()

    implicitWidth: row.implicitWidth + 24
    implicitHeight: 34
    radius: 17
    color: TovanaTheme.alpha(TovanaTheme.accentBlue, mouse.pressed ? 0.22 : (mouse.containsMouse ? 0.16 : 0.1))
    border.width: 1
    border.color: TovanaTheme.alpha(TovanaTheme.accentBlue, 0.25)
    Behavior on color { ColorAnimation { duration: 120 } }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: TovanaTheme.space1_5
        TvIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "refresh"
            size: 16
            width: 16
            height: 16
            color: blue.color
        }
        Text {
            id: blue
            anchors.verticalCenter: parent.verticalCenter
            text: "Retry"
            color: Qt.darker(TovanaTheme.accentBlue, 1.35)
            font.family: TovanaTheme.fontFamily("label")
            font.pixelSize: TovanaTheme.fontSizeMd
            font.weight: Font.DemiBold
        }
    }

    MouseArea {
        id: mouse
        objectName: "retryArea"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: {
            Haptics.light()
            root.retry()
        }
    }

    TvToolTip {
        visible: mouse.containsMouse
        delay: 600
        text: "Retry"
    }
}
