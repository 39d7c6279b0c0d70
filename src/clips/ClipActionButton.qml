import QtQuick
import Tovana.Design

// One of a clip page's actions: a glyph above a short label, both in one
// colour, over the video.
Item {
    id: root

    property string icon
    property string label
    property color color: TovanaTheme.white
    property string toolTip

    signal tap()

    implicitWidth: 56
    implicitHeight: column.implicitHeight + TovanaTheme.space2

    Column {
        id: column
        anchors.centerIn: parent
        spacing: TovanaTheme.space1
        TvIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: root.icon
            size: 28
            width: 28
            height: 28
            color: root.color
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.label
            textFormat: Text.PlainText
            color: root.color
            font.pixelSize: TovanaTheme.fontSize2xs
            style: Text.Raised
            styleColor: TovanaTheme.blackAt(0.6)
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tap()
    }
    TvButtonFeedback {
        radius: TovanaTheme.radius3
        toolTip: root.toolTip
        onActivated: root.tap()
    }
}
