import QtQuick
import QtQuick.Templates as T
import Tovana.Design

// A modal sheet rising from the window's bottom with a drag handle; a tap
// outside or Escape closes it. With a height fraction it takes that share
// of the window and offers its body the room below the handle.
T.Popup {
    id: root

    default property alias body: column.data
    // 0: as tall as its content.
    property real heightFraction: 0
    readonly property real bodyHeight: height - 28

    parent: T.Overlay.overlay
    modal: true
    dim: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    width: parent ? Math.min(parent.width, TovanaTheme.sheetMaxWidth) : 400
    height: heightFraction > 0 && parent ? Math.round(parent.height * heightFraction) : implicitHeight
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    padding: 0
    implicitHeight: column.implicitHeight + 28 + TovanaTheme.space4

    T.Overlay.modal: Rectangle { color: TovanaTheme.blackAt(0.4) }

    background: Rectangle {
        color: TovanaTheme.modalBg
        radius: TovanaTheme.radius5
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.radius
            color: parent.color
        }
    }

    contentItem: Item {
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 10
            width: 40
            height: 4
            radius: TovanaTheme.radius0_5
            color: TovanaTheme.divider
        }
        Column {
            id: column
            y: 28
            width: parent.width
            spacing: TovanaTheme.space3
        }
    }
}
