import QtQuick
import Tovana.Design

// A free place of the party: a tap opens the invite sheet.
Item {
    id: root

    signal pressed()

    implicitWidth: 76
    implicitHeight: column.implicitHeight

    Column {
        id: column
        width: parent.width
        spacing: TovanaTheme.space1
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 56
            height: 56
            radius: width / 2
            color: TovanaTheme.faintFill
            border.width: 1
            border.color: TovanaTheme.outlineBorder
            TvText {
                anchors.centerIn: parent
                text: "+"
                font.pixelSize: TovanaTheme.fontSize5xl
                color: TovanaTheme.textSecondary
            }
            TvButtonFeedback {
                toolTip: "Invite friends"
                onActivated: if (root.enabled) root.pressed()
            }
        }
        TvText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Invite"
            font.pixelSize: TovanaTheme.fontSize2xs
            color: TovanaTheme.textSecondary
        }
    }
    MouseArea {
        anchors.fill: parent
        z: -1
        cursorShape: Qt.PointingHandCursor
        onClicked: root.pressed()
    }
}
