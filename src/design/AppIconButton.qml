import QtQuick
import Tovana.Design

// An icon button with a square tap area as tall as the button size.
Item {
    id: root

    property string icon
    property int size: ButtonSize.Medium
    property color color: TovanaTheme.ink
    // Shown on hover and keyboard focus: what the button does.
    property string toolTip

    readonly property var metrics: ButtonSize.metrics(size)

    signal pressed()

    activeFocusOnTab: root.enabled
    // Enter and Space press a focused button, as a click does.
    Keys.onPressed: (event) => {
        if (root.enabled && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space)) {
            event.accepted = true
            root.pressed()
        }
    }

    TvFocusRing {
        objectName: "focusRing"
        visible: root.activeFocus
        radius: width / 2
    }

    implicitWidth: metrics.height
    implicitHeight: metrics.height

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: root.color
        opacity: tapArea.pressed ? 0.14 : tapArea.containsMouse ? 0.06 : 0
    }

    TvIcon {
        anchors.centerIn: parent
        name: root.icon
        size: root.metrics.iconSize
        width: root.metrics.iconSize
        height: root.metrics.iconSize
        color: root.color
    }

    MouseArea {
        id: tapArea
        anchors.fill: parent
        enabled: root.enabled
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.pressed()
    }

    TvToolTip {
        objectName: "toolTip"
        text: root.toolTip
        visible: text.length > 0 && (tapArea.containsMouse || root.activeFocus)
    }
}
