import QtQuick
import QtQuick.Templates as T
import Tovana.Design

// A modal sheet rising from the bottom of the window with a drag handle;
// a tap outside or Escape closes it. It takes the keyboard while open, so
// keys never reach the page under it.
T.Popup {
    id: root

    default property alias body: column.data

    parent: T.Overlay.overlay
    modal: true
    dim: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    width: parent ? Math.min(parent.width, TovanaTheme.sheetMaxWidth) : 400
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    padding: 0
    implicitHeight: column.implicitHeight + 28

    T.Overlay.modal: Rectangle { color: TovanaTheme.blackAt(0.4) }

    // Rows set just before opening are laid out before the sheet rises, so it
    // rises to its whole height; once up it follows the window and its rows
    // again (the rise moved it by hand).
    onAboutToShow: column.forceLayout()
    onOpened: y = Qt.binding(() => parent ? parent.height - height : 0)

    enter: Transition {
        NumberAnimation { property: "y"; from: root.parent ? root.parent.height : 0; to: root.parent ? root.parent.height - root.height : 0; duration: 260; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "y"; to: root.parent ? root.parent.height : 0; duration: 180; easing.type: Easing.InCubic }
    }

    background: Rectangle {
        color: TovanaTheme.modalBg
        radius: TovanaTheme.radius6
        // Square the bottom corners off.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.radius
            color: parent.color
        }
    }

    contentItem: Item {
        implicitHeight: column.implicitHeight + 28
        Rectangle {
            objectName: "dragHandle"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 10
            width: 40
            height: 4
            radius: TovanaTheme.radius0_5
            color: TovanaTheme.divider
        }
        Column {
            id: column
            y: 24
            width: parent.width
        }
    }
}
