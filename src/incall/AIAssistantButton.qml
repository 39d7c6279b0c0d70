import QtQuick
import Tovana.Design
import Tovana.Call

// The coach's round button: the brand logo, filled and moving while the
// coach is on, on frosted glass and still while it is off.
Item {
    id: root

    property bool isActive: false
    property Item backdrop: null

    signal tapped()

    implicitWidth: 64
    implicitHeight: 64

    GlassContainer {
        anchors.fill: parent
        visible: !root.isActive
        borderRadius: 32
        backdrop: root.backdrop
    }
    Rectangle {
        anchors.fill: parent
        visible: root.isActive
        radius: 32
        color: TovanaTheme.brand
    }
    Rectangle {
        anchors.centerIn: parent
        visible: !root.isActive
        width: 44
        height: 44
        radius: 22
        color: TovanaTheme.black
    }
    TovanaLogoWidget {
        anchors.centerIn: parent
        size: 36
        animate: root.isActive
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
        objectName: "coachFeedback"
        toolTip: root.isActive ? "Close the coach (A)" : "Coach (A)"
        onActivated: {
            Haptics.light()
            root.tapped()
        }
    }
}
