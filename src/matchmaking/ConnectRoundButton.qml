import QtQuick
import Tovana.Design

// A small round translucent button with a glyph or an icon.
Rectangle {
    id: root

    property string glyph
    property string icon
    // What it does, shown on hover and keyboard focus.
    property string toolTip
    signal tapped()

    width: 40
    height: 40
    radius: width / 2
    color: TovanaTheme.whiteAt(mouse.containsMouse ? 0.24 : 0.14)
    border.color: TovanaTheme.whiteAt(0.2)

    Text {
        anchors.centerIn: parent
        visible: root.icon === ""
        text: root.glyph
        textFormat: Text.PlainText
        color: TovanaTheme.white
        font.pixelSize: TovanaTheme.fontSizeLg
        font.weight: Font.DemiBold
    }
    TvIcon {
        anchors.centerIn: parent
        visible: root.icon !== ""
        name: root.icon
        size: 20
        color: TovanaTheme.white
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tapped()
    }
    TvButtonFeedback {
        toolTip: root.toolTip
        veilColor: "transparent"
        onActivated: root.tapped()
    }
}
