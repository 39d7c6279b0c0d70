import QtQuick
import QtQuick.Templates as T
import Tovana.Design

// A bottom sheet of the connect tab: a dark panel with rounded top corners
// over a dimmed page, at most 85% of the window's height, scrolling its
// content. Escape, the veil and the sheet's own close button all close it.
T.Popup {
    id: root

    default property alias content: body.data
    property real maxWidth: TovanaTheme.sheetMaxWidth

    parent: T.Overlay.overlay
    modal: true
    dim: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    width: parent ? Math.min(parent.width - 2 * TovanaTheme.space4, maxWidth) : 400
    height: parent ? Math.min(flick.contentHeight + topPadding + bottomPadding, parent.height * 0.85) : 400
    padding: TovanaTheme.space5
    bottomPadding: TovanaTheme.space5 + TovanaTheme.space4

    T.Overlay.modal: Rectangle { color: TovanaTheme.blackAt(0.25) }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150 }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 100 }
    }

    // Opaque: the camera backdrop must not show through the texts.
    background: Rectangle {
        radius: TovanaTheme.radius6
        color: TovanaTheme.cameraPanel
        border.color: TovanaTheme.whiteAt(0.12)
        // Square lower corners: the sheet sits on the window's edge.
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: parent.radius
            color: parent.color
        }
    }

    contentItem: Flickable {
        id: flick
        clip: true
        contentWidth: width
        contentHeight: body.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: body
            width: flick.width
            spacing: TovanaTheme.space4
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 36
                height: 4
                radius: 2
                color: TovanaTheme.whiteAt(0.3)
            }
        }
    }
}
