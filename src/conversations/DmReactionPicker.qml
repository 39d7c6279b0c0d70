import QtQuick
import QtQuick.Templates as T
import Tovana.Design

// The six reactions in one row over a light scrim; a tap on the scrim
// closes it without a change.
T.Popup {
    id: root

    property int row: -1
    property var emoji: []

    signal picked(int row, string emoji)

    parent: T.Overlay.overlay
    modal: true
    dim: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    padding: TovanaTheme.space3

    T.Overlay.modal: Rectangle { color: TovanaTheme.blackAt(0.25) }

    background: Rectangle {
        color: TovanaTheme.modalBg
        radius: TovanaTheme.radius6
        border.width: 1
        border.color: TovanaTheme.cardBorder
    }

    contentItem: Row {
        spacing: TovanaTheme.space1
        Repeater {
            model: root.emoji
            delegate: Item {
                id: choice
                required property string modelData
                objectName: "pick_" + modelData
                width: 48
                height: 48
                Text {
                    anchors.centerIn: parent
                    text: choice.modelData
                    textFormat: Text.PlainText
                    font.pixelSize: TovanaTheme.fontSize3xl
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: choice.pick()
                }
                function pick() {
                    root.close()
                    root.picked(root.row, choice.modelData)
                }
                TvButtonFeedback {
                    toolTip: "React with " + choice.modelData
                    veilColor: TovanaTheme.blackAt(0.06)
                    onActivated: choice.pick()
                }
            }
        }
    }
}
