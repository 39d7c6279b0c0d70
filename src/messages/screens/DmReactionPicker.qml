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
    // A template popup takes no size from its content by itself.
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding

    T.Overlay.modal: Rectangle { color: TovanaTheme.blackAt(0.25) }

    background: Rectangle {
        color: TovanaTheme.modalBg
        radius: TovanaTheme.radius6
        border.width: 1
        border.color: TovanaTheme.cardBorder
    }

    readonly property int choiceSize: 48
    contentItem: Item {
        implicitWidth: root.emoji.length * (root.choiceSize + TovanaTheme.space1) - TovanaTheme.space1
        implicitHeight: root.choiceSize
        Repeater {
            model: root.emoji
            delegate: Item {
                id: choice
                required property string modelData
                required property int index
                objectName: "pick_" + modelData
                x: index * (root.choiceSize + TovanaTheme.space1)
                width: root.choiceSize
                height: root.choiceSize
                Text {
                    objectName: "pickGlyph"
                    anchors.centerIn: parent
                    // An emoji drawn from a one-colour face takes this ink,
                    // never the toolkit's black, which vanishes at night.
                    color: TovanaTheme.textPrimary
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
