import QtQuick
import Tovana.Design

// What every notice looks like, a toast or the snack bar: a dark card with
// its kind's coloured icon badge and up to three lines of message in white.
// The card is the same opaque dark grey in both palettes, so the message
// reads on it by day and at night whatever lies under it.
Rectangle {
    id: root

    property string message
    // The kind's colour and glyph (AppToast.colorOf / iconOf).
    property color accent: TovanaTheme.accentBlue
    property string icon
    property string messageName: "toastMessage"

    implicitHeight: Math.max(row.implicitHeight, 28) + 16
    radius: TovanaTheme.radius3
    color: TovanaTheme.toastSurface
    border.width: 1
    border.color: TovanaTheme.alpha(root.accent, 0.3)

    Row {
        id: row
        anchors.left: parent.left
        anchors.leftMargin: TovanaTheme.space4
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width - 32
        spacing: TovanaTheme.space2

        Rectangle {
            id: badge
            anchors.verticalCenter: parent.verticalCenter
            width: 28
            height: 28
            radius: TovanaTheme.radius3_5
            color: TovanaTheme.alpha(root.accent, 0.2)
            TvIcon {
                objectName: "noticeIcon"
                anchors.centerIn: parent
                name: root.icon
                size: 20
                width: 20
                height: 20
                color: root.accent
            }
        }
        Text {
            objectName: root.messageName
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, row.width - badge.width - row.spacing)
            text: root.message
            textFormat: Text.PlainText
            color: TovanaTheme.white
            font.family: TovanaTheme.fontFamily("input")
            font.pixelSize: TovanaTheme.fontSizeMd
            font.weight: 500
            font.letterSpacing: 0.25
            lineHeightMode: Text.FixedHeight
            lineHeight: 20
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
        }
    }
}
