import QtQuick
import Tovana.Design

// One chip of a row of choices; selected ones are filled with the accent.
Rectangle {
    id: root

    property string label
    property bool selected: false
    signal tapped()

    implicitHeight: 40
    radius: TovanaTheme.radius5
    color: selected ? TovanaTheme.brand : TovanaTheme.whiteAt(0.08)
    border.color: selected ? TovanaTheme.brand : TovanaTheme.whiteAt(0.12)

    Text {
        anchors.centerIn: parent
        text: root.label
        textFormat: Text.PlainText
        color: root.selected ? TovanaTheme.white : TovanaTheme.whiteAt(0.7)
        font.pixelSize: TovanaTheme.fontSizeSm
        font.weight: root.selected ? Font.DemiBold : Font.Normal
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tapped()
    }
}
