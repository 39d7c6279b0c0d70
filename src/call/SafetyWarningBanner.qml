import QtQuick
import Tovana.Design
import Tovana.Call

// A content warning from the safety service, with the strike count.
Rectangle {
    id: root

    property int strikeCount: 1
    property string message: ""

    readonly property bool isFinal: strikeCount >= 2
    readonly property color ink: isFinal ? TovanaTheme.white : TovanaTheme.ink

    implicitHeight: body.implicitHeight + 2 * TovanaTheme.space3
    radius: TovanaTheme.radius3
    color: isFinal ? TovanaTheme.alpha(Qt.darker(TovanaTheme.danger, 1.25), 0.95) : TovanaTheme.alpha(TovanaTheme.warning, 0.95)

    TvBoxShadow {
        z: -1
        anchors.fill: parent
        radius: root.radius
        shadows: [{ color: TovanaTheme.blackAt(0.2), offsetX: 0, offsetY: 4, blurRadius: 12, spread: 0 }]
    }

    Row {
        id: body
        anchors.fill: parent
        anchors.margins: TovanaTheme.space3
        spacing: TovanaTheme.space2_5
        CallIcon {
            width: 22
            height: 22
            name: root.isFinal ? "error" : "warning"
            color: root.ink
        }
        Column {
            width: body.width - 22 - strike.width - 2 * body.spacing
            spacing: 2
            Text {
                objectName: "safetyTitle"
                text: root.isFinal ? "Final Warning" : "Content Warning"
                color: root.ink
                font.pixelSize: TovanaTheme.fontSizeMd
                font.bold: true
            }
            Text {
                objectName: "safetyMessage"
                width: parent.width
                wrapMode: Text.WordWrap
                text: root.message !== "" ? root.message : "Please follow community guidelines."
                textFormat: Text.PlainText
                color: root.ink
                font.pixelSize: TovanaTheme.fontSizeSm
            }
        }
        Rectangle {
            id: strike
            anchors.verticalCenter: parent.verticalCenter
            width: strikeText.implicitWidth + 16
            height: 22
            radius: 11
            color: root.isFinal ? TovanaTheme.blackAt(0.25) : TovanaTheme.whiteAt(0.45)
            Text {
                id: strikeText
                objectName: "strikeText"
                anchors.centerIn: parent
                text: "Strike " + root.strikeCount + "/3"
                color: root.ink
                font.pixelSize: TovanaTheme.fontSize2xs
                font.bold: true
            }
        }
    }
}
