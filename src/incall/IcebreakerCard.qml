import QtQuick
import QtQuick.Controls
import Tovana.Design

// One question card, in its category's colour.
Rectangle {
    id: root

    property string category
    property string question
    property color cardColour: TovanaTheme.brand

    radius: TovanaTheme.radius6
    color: cardColour

    Rectangle {
        id: chip
        x: TovanaTheme.space5
        y: TovanaTheme.space5
        width: chipLabel.implicitWidth + TovanaTheme.space3 * 2
        height: chipLabel.implicitHeight + TovanaTheme.space1 * 2
        radius: TovanaTheme.radius3
        color: TovanaTheme.whiteAt(0.2)
        Label {
            id: chipLabel
            anchors.centerIn: parent
            text: root.category.toUpperCase()
            textFormat: Text.PlainText
            color: TovanaTheme.whiteAt(1)
            font.pixelSize: TovanaTheme.fontSize2xs
            font.bold: true
            font.letterSpacing: 1.2
        }
    }
    Label {
        objectName: "questionText"
        anchors.top: chip.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: TovanaTheme.space5
        text: root.question
        textFormat: Text.PlainText
        color: TovanaTheme.whiteAt(1)
        font.pixelSize: TovanaTheme.fontSizeXl
        font.weight: Font.DemiBold
        lineHeight: 1.3
        wrapMode: Text.Wrap
        verticalAlignment: Text.AlignVCenter
    }
}
