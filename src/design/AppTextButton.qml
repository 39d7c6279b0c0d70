import QtQuick
import Tovana.Design

// A text-only button of the component package, enabled only with `enabled`
// true and `isDisabled` false.
Item {
    id: root

    property string label
    property bool isDisabled: false
    property int size: ButtonSize.Medium
    property color color: TovanaTheme.accentBlue

    readonly property var metrics: ButtonSize.metrics(size)
    readonly property bool interactive: enabled && !isDisabled
    readonly property color foregroundColor: interactive ? color : TovanaTheme.fieldLine

    signal pressed()

    activeFocusOnTab: root.interactive
    // Enter and Space press a focused button, as a click does.
    Keys.onPressed: (event) => {
        if (root.interactive && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space)) {
            event.accepted = true
            root.pressed()
        }
    }

    TvFocusRing {
        objectName: "focusRing"
        visible: root.activeFocus
        radius: root.metrics.cornerRadius
    }

    implicitWidth: labelText.implicitWidth + 2 * metrics.horizontalInset
    implicitHeight: labelText.implicitHeight + 2 * metrics.verticalInset

    Rectangle {
        anchors.fill: parent
        radius: root.metrics.cornerRadius
        color: root.color
        opacity: tapArea.pressed ? 0.12 : tapArea.containsMouse ? 0.05 : 0
    }

    Text {
        id: labelText
        anchors.centerIn: parent
        text: root.label
        color: root.foregroundColor
        font.family: TovanaTheme.fontFamily("packageButtonLabel")
        font.weight: 600
        font.pixelSize: root.metrics.fontSize
        font.letterSpacing: 0.1
        lineHeightMode: Text.FixedHeight
        lineHeight: Math.round(root.metrics.fontSize * 1.43)
        verticalAlignment: Text.AlignVCenter
    }

    MouseArea {
        id: tapArea
        anchors.fill: parent
        enabled: root.interactive
        hoverEnabled: true
        cursorShape: root.interactive ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: root.pressed()
    }
}
