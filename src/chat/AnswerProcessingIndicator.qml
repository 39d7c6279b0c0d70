import QtQuick
import Tovana.Chat
import Tovana.Design

// Three dots filling from left to right and a label with cycling full stops.
Rectangle {
    id: root

    property string label

    property int dotTick: -1
    property int stopTick: -1

    implicitWidth: row.implicitWidth + 24
    implicitHeight: row.implicitHeight + 16
    radius: TovanaTheme.radius3_5
    color: TovanaTheme.softSurface
    border.width: 1
    border.color: TovanaTheme.line

    Row {
        id: row
        anchors.left: parent.left
        anchors.leftMargin: TovanaTheme.space3
        anchors.verticalCenter: parent.verticalCenter
        spacing: TovanaTheme.space2_5

        Row {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 5
            Repeater {
                model: 3
                Rectangle {
                    required property int index
                    width: 7
                    height: 7
                    radius: 3.5
                    color: TovanaTheme.brand
                    opacity: index <= ChatViewDecisions.processingActiveDot(root.dotTick) ? 1 : 0.25
                    Behavior on opacity { NumberAnimation { duration: 220; easing.type: Easing.InOutQuad } }
                }
            }
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, root.parent ? root.parent.width - 80 : implicitWidth)
            elide: Text.ElideRight
            text: ChatViewDecisions.processingLabel(root.label) + ChatViewDecisions.processingStops(root.stopTick)
            color: TovanaTheme.slate
            font.italic: true
            font.pixelSize: TovanaTheme.fontSizeSm
            font.family: TovanaTheme.fontFamily("caption")
        }
    }

    ClockTicker {
        intervalMs: 350
        running: root.visible
        onTick: root.dotTick++
    }
    ClockTicker {
        intervalMs: 500
        running: root.visible
        onTick: root.stopTick++
    }
}
