import QtQuick
import Tovana.Design

// The keyboard-focus mark of a clickable item: a two-tone ring just outside
// its parent, white inside blue, so it shows on light and brand surfaces
// alike. The parent decides when it shows.
Item {
    id: root

    property real radius: TovanaTheme.radius3

    anchors.fill: parent
    anchors.margins: -3
    z: 10

    Rectangle {
        anchors.fill: parent
        radius: root.radius + 3
        color: "transparent"
        border.width: 2
        border.color: TovanaTheme.accentBlue
    }
    Rectangle {
        anchors.fill: parent
        anchors.margins: TovanaTheme.space0_5
        radius: root.radius + 1
        color: "transparent"
        border.width: 1
        border.color: "white"
    }
}
