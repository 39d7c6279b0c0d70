import QtQuick
import QtQuick.Templates as T
import Tovana.Design

// The long-press sheet of one message: React, Copy and Edit, as the
// controller offers them for that row. A tap outside or Escape closes it.
T.Popup {
    id: root

    property int row: -1
    property var entries: []

    signal chosen(int row, string action)

    parent: T.Overlay.overlay
    modal: true
    dim: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    width: parent ? Math.min(parent.width, TovanaTheme.sheetMaxWidth) : 400
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    padding: 0
    // Counted from the entries rather than measured: a positioner filled
    // while the sheet is closed did not lay its rows out again on opening,
    // and the sheet opened as its handle alone.
    readonly property int entryHeight: 52
    implicitHeight: entries.length * entryHeight + 36

    T.Overlay.modal: Rectangle { color: TovanaTheme.blackAt(0.4) }

    background: Rectangle {
        color: TovanaTheme.modalBg
        radius: TovanaTheme.radius6
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.radius
            color: parent.color
        }
    }

    function titleOf(action) {
        return action === "react" ? "React" : action === "copy" ? "Copy" : "Edit"
    }
    function iconOf(action) {
        return action === "react" ? "favorite_border" : action === "copy" ? "content_copy" : "edit_square"
    }

    contentItem: Item {
        implicitHeight: root.implicitHeight
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 10
            width: 40
            height: 4
            radius: TovanaTheme.radius0_5
            color: TovanaTheme.divider
        }
        Item {
            id: column
            y: 24
            width: parent.width
            height: root.entries.length * root.entryHeight
            Repeater {
                model: root.entries
                delegate: Item {
                    id: entry
                    required property string modelData
                    required property int index
                    objectName: "menu_" + modelData
                    y: index * root.entryHeight
                    width: column.width
                    height: root.entryHeight
                    Row {
                        anchors.left: parent.left
                        anchors.leftMargin: TovanaTheme.space6
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: TovanaTheme.space4
                        TvIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: root.iconOf(entry.modelData)
                            size: 22
                            width: 22
                            height: 22
                            color: TovanaTheme.textSecondary
                        }
                        TvText {
                            anchors.verticalCenter: parent.verticalCenter
                            role: "listTitle"
                            color: TovanaTheme.textPrimary
                            text: root.titleOf(entry.modelData)
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: entry.choose()
                    }
                    function choose() {
                        root.close()
                        root.chosen(root.row, entry.modelData)
                    }
                    TvButtonFeedback {
                        radius: TovanaTheme.radius3
                        veilColor: TovanaTheme.blackAt(0.05)
                        onActivated: entry.choose()
                    }
                }
            }
        }
    }
}
