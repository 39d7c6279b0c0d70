import QtQuick
import Tovana.Design
import Tovana.Call

// One round control of the group room: a 56 px circle with its icon and a
// label under it. A press and hold reports `held`.
Item {
    id: root

    property string icon
    property string label
    property color fill: TovanaTheme.whiteAt(0.9)
    property color iconColor: TovanaTheme.brand

    signal tapped()
    signal held()

    implicitWidth: 64
    implicitHeight: circle.height + TovanaTheme.space2 + caption.implicitHeight

    Rectangle {
        id: circle
        anchors.horizontalCenter: parent.horizontalCenter
        width: 56
        height: 56
        radius: 28
        color: root.fill
        CallIcon {
            anchors.centerIn: parent
            width: 28
            height: 28
            name: root.icon
            color: root.iconColor
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: root.tapped()
            onPressAndHold: root.held()
        }
        TvButtonFeedback {
            toolTip: root.label
            onActivated: root.tapped()
        }
    }
    Text {
        id: caption
        anchors.top: circle.bottom
        anchors.topMargin: TovanaTheme.space2
        anchors.horizontalCenter: parent.horizontalCenter
        text: root.label
        color: TovanaTheme.white
        font.pixelSize: TovanaTheme.fontSizeSm
    }
}
