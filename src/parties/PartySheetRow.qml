import QtQuick
import Tovana.Design
import Tovana.Call

// One action row of a sheet: a glyph and its label.
Item {
    id: root

    property string iconName
    property color iconColor: TovanaTheme.textPrimary
    property string label

    signal pressed()

    implicitHeight: 52

    Row {
        anchors.left: parent.left
        anchors.leftMargin: TovanaTheme.space5
        anchors.verticalCenter: parent.verticalCenter
        spacing: TovanaTheme.space3
        CallIcon {
            width: 22
            height: 22
            name: root.iconName
            color: root.iconColor
        }
        TvText {
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            font.pixelSize: TovanaTheme.fontSizeLg
            color: TovanaTheme.textPrimary
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.pressed()
    }
    TvButtonFeedback {
        radius: 0
        veilColor: TovanaTheme.faintFill
        onActivated: root.pressed()
    }
}
