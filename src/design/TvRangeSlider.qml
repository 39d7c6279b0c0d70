import QtQuick
import QtQuick.Templates as T
import Tovana.Design

// The design's two-handle slider, drawn as TvSlider: the track between the
// handles filled in the brand colour, a focus ring on the handle the
// keyboard moves.
T.RangeSlider {
    id: root

    property color trackColor: TovanaTheme.line
    property color fillColor: TovanaTheme.brand

    implicitWidth: 200
    implicitHeight: 32
    leftPadding: 11
    rightPadding: 11

    component Handle: Rectangle {
        property real position
        property bool held
        x: root.leftPadding + position * root.availableWidth - width / 2
        y: root.topPadding + root.availableHeight / 2 - height / 2
        width: 22
        height: 22
        radius: 11
        color: root.fillColor
        border.color: TovanaTheme.white
        border.width: 2
        scale: held ? 1.1 : 1
        TvFocusRing {
            visible: parent.activeFocus
            radius: 11
        }
    }

    background: Rectangle {
        x: root.leftPadding
        y: root.topPadding + root.availableHeight / 2 - height / 2
        width: root.availableWidth
        height: 4
        radius: 2
        color: root.trackColor
        Rectangle {
            x: root.first.visualPosition * parent.width
            width: (root.second.visualPosition - root.first.visualPosition) * parent.width
            height: parent.height
            radius: 2
            color: root.fillColor
        }
    }

    first.handle: Handle { position: root.first.visualPosition; held: root.first.pressed }
    second.handle: Handle { position: root.second.visualPosition; held: root.second.pressed }

    HoverHandler { cursorShape: Qt.PointingHandCursor }
}
