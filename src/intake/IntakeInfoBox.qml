import QtQuick
import Tovana.Design

// A translucent white box with the information glyph and a text.
Rectangle {
    id: root

    property string text

    implicitHeight: infoText.implicitHeight + TovanaTheme.space3 * 2
    radius: TovanaTheme.radius3
    color: TovanaTheme.whiteAt(0.15)

    TvIcon {
        id: infoIcon
        anchors.left: parent.left
        anchors.leftMargin: TovanaTheme.space3
        anchors.top: parent.top
        anchors.topMargin: TovanaTheme.space3
        name: "info_circle"
        color: TovanaTheme.white
        size: 20
    }
    Text {
        id: infoText
        anchors.left: infoIcon.right
        anchors.leftMargin: TovanaTheme.space2_5
        anchors.right: parent.right
        anchors.rightMargin: TovanaTheme.space3
        anchors.top: parent.top
        anchors.topMargin: TovanaTheme.space3
        text: root.text
        textFormat: Text.PlainText
        color: TovanaTheme.white
        font.pixelSize: TovanaTheme.fontSizeSm
        wrapMode: Text.WordWrap
    }
}
