import QtQuick
import Tovana.Design

// "No memories yet", fading and sliding in with `entry` (0 to 1).
Column {
    id: emptyState
    property real entry: 1
    spacing: TovanaTheme.space3
    opacity: entry
    transform: Translate { y: (1 - emptyState.entry) * 24 }

    Rectangle {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 72
        height: 72
        radius: 36
        color: TovanaTheme.alpha(TovanaTheme.brand, 0.14)
        TvIcon {
            anchors.centerIn: parent
            name: "auto_awesome"
            width: 32
            height: 32
            size: 32
            color: TovanaTheme.brand
        }
    }
    TvText {
        anchors.horizontalCenter: parent.horizontalCenter
        text: "No memories yet"
        font.pixelSize: TovanaTheme.fontSizeXl
        font.bold: true
        color: TovanaTheme.textPrimary
    }
    TvText {
        anchors.horizontalCenter: parent.horizontalCenter
        text: "Have more conversations to\nbuild your memories"
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: TovanaTheme.fontSizeBase
        color: TovanaTheme.textSecondary
    }
}
