import QtQuick
import QtQuick.Layouts
import Tovana.Design

// The component package's filled button. It is enabled only with
// `enabled` true, `isDisabled` false and not `isLoading`; a loading button is
// disabled and shows its spinner on the disabled background.
Item {
    id: root

    property string label
    property bool isLoading: false
    property bool isDisabled: false
    property int size: ButtonSize.Medium
    property bool isFullWidth: false
    property color disabledBackgroundColor: TovanaTheme.fieldLine
    property color disabledForegroundColor: TovanaTheme.fieldLine

    readonly property var metrics: ButtonSize.metrics(size)
    readonly property bool interactive: enabled && !isDisabled && !isLoading
    readonly property color backgroundColor: interactive ? TovanaTheme.accentBlue : disabledBackgroundColor
    readonly property color foregroundColor: interactive ? TovanaTheme.accentButtonLabel : disabledForegroundColor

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

    implicitHeight: metrics.height
    implicitWidth: isFullWidth && parent ? parent.width
                                         : (isLoading ? metrics.spinnerSize : labelText.implicitWidth)
                                           + 2 * metrics.horizontalInset
    Layout.fillWidth: isFullWidth

    Rectangle {
        anchors.fill: parent
        radius: root.metrics.cornerRadius
        color: root.backgroundColor

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: "white"
            opacity: tapArea.pressed ? 0.2 : tapArea.containsMouse ? 0.08 : 0
        }
    }

    Text {
        id: labelText
        anchors.centerIn: parent
        visible: !root.isLoading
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

    TvSpinner {
        anchors.centerIn: parent
        visible: root.isLoading
        diameter: root.metrics.spinnerSize
        strokeWidth: 2
        color: "white"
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
