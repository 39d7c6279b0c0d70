import QtQuick
import Tovana.Design
import Tovana.Call

// A round media button: white, its icon black when on and faded when off; with
// an active colour (the end-call button) filled in that colour, icon white.
Rectangle {
    id: root

    property string icon: ""
    property bool isActive: true
    property color activeColor: "transparent"
    readonly property bool coloured: activeColor.a > 0 && isActive
    // What it does, with its key if it has one.
    property string toolTip

    signal tapped()

    implicitWidth: 56
    implicitHeight: 56
    radius: width / 2
    color: coloured ? activeColor : TovanaTheme.white

    CallIcon {
        objectName: "buttonIcon"
        anchors.centerIn: parent
        width: 28
        height: 28
        name: root.icon
        color: root.coloured ? TovanaTheme.white : (root.isActive ? TovanaTheme.black : TovanaTheme.blackAt(0.5))
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: {
            Haptics.light()
            root.tapped()
        }
    }
    TvButtonFeedback {
        toolTip: root.toolTip
        veilColor: root.coloured ? TovanaTheme.whiteAt(0.2) : TovanaTheme.blackAt(0.08)
        onActivated: {
            Haptics.light()
            root.tapped()
        }
    }
}
