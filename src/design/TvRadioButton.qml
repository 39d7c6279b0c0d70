import QtQuick
import QtQuick.Templates as T
import Tovana.Design

// The design's radio button: a ring in the brand colour, filled while
// checked, and its label in `textColor` (the ink of the light cards by
// default). Tab reaches it, Space checks it, the focus ring shows where the
// keyboard is.
T.RadioButton {
    id: root

    property color textColor: TovanaTheme.ink

    implicitWidth: implicitIndicatorWidth + spacing + implicitContentWidth + leftPadding + rightPadding
    implicitHeight: Math.max(implicitIndicatorHeight, implicitContentHeight) + topPadding + bottomPadding
    padding: TovanaTheme.space1
    spacing: TovanaTheme.space2

    indicator: Rectangle {
        x: root.leftPadding
        y: root.topPadding + (root.availableHeight - height) / 2
        implicitWidth: 20
        implicitHeight: 20
        radius: 10
        color: "transparent"
        border.width: 2
        border.color: root.checked ? TovanaTheme.brand : TovanaTheme.slate
        Rectangle {
            anchors.centerIn: parent
            width: 10
            height: 10
            radius: 5
            color: TovanaTheme.brand
            visible: root.checked
        }
    }

    contentItem: TvText {
        leftPadding: root.indicator.width + root.spacing
        verticalAlignment: Text.AlignVCenter
        text: root.text
        role: "body"
        color: root.textColor
    }

    TvFocusRing {
        visible: root.visualFocus
        radius: TovanaTheme.radius2
    }

    HoverHandler { cursorShape: Qt.PointingHandCursor }
}
