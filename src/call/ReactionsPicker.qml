import QtQuick
import QtQuick.Controls
import Tovana.Design
import Tovana.Call

// The sheet a reaction is chosen from. Choosing closes the sheet first, then
// reports the emoji; closing it otherwise chooses nothing.
Popup {
    id: root

    signal reactionSelected(string emoji)

    modal: true
    dim: true
    padding: 20
    width: Math.min(parent ? parent.width : 400, 420)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    background: Rectangle {
        color: TovanaTheme.white
        radius: 20
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 20
            color: TovanaTheme.white
        }
    }

    contentItem: Column {
        spacing: TovanaTheme.space4
        Item {
            width: parent.width
            height: 32
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Send a Reaction"
                color: TovanaTheme.ink
                font.pixelSize: TovanaTheme.fontSize2xl
                font.weight: Font.DemiBold
            }
            Rectangle {
                objectName: "pickerClose"
                anchors.right: parent.right
                width: 32
                height: 32
                radius: 16
                color: TovanaTheme.line
                CallIcon { anchors.centerIn: parent; width: 18; height: 18; name: "close"; color: TovanaTheme.ink }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: {
                        Haptics.light()
                        root.close()
                    }
                }
            }
        }
        Grid {
            id: grid
            columns: 4
            spacing: TovanaTheme.space3
            readonly property real cell: (parent.width - 3 * spacing) / 4
            Repeater {
                model: CallViewGeometry.reactionSet()
                delegate: Rectangle {
                    id: cell
                    required property string modelData
                    objectName: "reaction_" + modelData
                    width: grid.cell
                    height: grid.cell
                    radius: TovanaTheme.radius3
                    color: TovanaTheme.softSurface
                    border.width: 1
                    border.color: TovanaTheme.line
                    Text {
                        anchors.centerIn: parent
                        text: cell.modelData
                        font: CallViewGeometry.emojiFont(32)
                        renderType: Text.NativeRendering
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: {
                            Haptics.medium()
                            root.close()
                            root.reactionSelected(cell.modelData)
                        }
                    }
                }
            }
        }
    }
}
