import QtQuick
import Tovana.Design
import Tovana.Call

// A round button of the utility bar, with an unread badge.
Rectangle {
    id: root

    property string icon: ""
    property bool isActive: false
    property color activeIconColor: TovanaTheme.black
    property int badgeCount: 0
    // What it does, with its key if it has one.
    property string toolTip

    signal tapped()
    signal longPressed()

    implicitWidth: 56
    implicitHeight: 56
    radius: width / 2
    color: isActive ? TovanaTheme.white : TovanaTheme.whiteAt(0.3)
    Behavior on color { ColorAnimation { duration: 200; easing.type: Easing.InOutQuad } }

    CallIcon {
        anchors.centerIn: parent
        width: 28
        height: 28
        name: root.icon
        color: root.isActive ? root.activeIconColor : TovanaTheme.whiteAt(0.8)
    }

    Rectangle {
        objectName: "badge"
        visible: root.badgeCount > 0
        x: root.width + 2 - width
        y: -2
        width: Math.max(20, badgeText.implicitWidth + 10)
        height: 20
        radius: 10
        color: TovanaTheme.brand
        border.width: 2
        border.color: TovanaTheme.white
        Text {
            id: badgeText
            objectName: "badgeText"
            anchors.centerIn: parent
            text: CallViewGeometry.badgeText(root.badgeCount)
            color: TovanaTheme.white
            font.pixelSize: TovanaTheme.fontSize2xs
            font.bold: true
        }
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tapped()
        onPressAndHold: root.longPressed()
    }
    TvButtonFeedback {
        toolTip: root.toolTip
        veilColor: root.isActive ? TovanaTheme.blackAt(0.08) : TovanaTheme.whiteAt(0.2)
        onActivated: root.tapped()
    }
}
