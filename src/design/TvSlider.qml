import QtQuick
import QtQuick.Templates as T
import Tovana.Design

// The design's slider: a thin track, filled in the brand colour up to a round
// handle, and the focus ring while the keyboard is on it (the arrows step
// it). `trackColor` suits the surface it sits on.
T.Slider {
    id: root

    property color trackColor: TovanaTheme.line
    property color fillColor: TovanaTheme.brand

    implicitWidth: 200
    // The drawn track and handle give the control no size of their own;
    // without one it takes no clicks.
    implicitHeight: 32
    leftPadding: 11
    rightPadding: 11

    background: Rectangle {
        x: root.leftPadding
        y: root.topPadding + root.availableHeight / 2 - height / 2
        width: root.availableWidth
        height: 4
        radius: 2
        color: root.trackColor
        Rectangle {
            width: root.visualPosition * parent.width
            height: parent.height
            radius: 2
            color: root.fillColor
        }
    }

    handle: Rectangle {
        x: root.leftPadding + root.visualPosition * root.availableWidth - width / 2
        y: root.topPadding + root.availableHeight / 2 - height / 2
        width: 22
        height: 22
        radius: 11
        color: root.fillColor
        border.color: TovanaTheme.white
        border.width: 2
        scale: root.pressed ? 1.1 : 1
        TvFocusRing {
            visible: root.activeFocus
            radius: 11
        }
    }

    HoverHandler { cursorShape: Qt.PointingHandCursor }
}
