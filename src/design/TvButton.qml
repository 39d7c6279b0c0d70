import QtQuick
import QtQuick.Layouts
import Tovana.Design

// The design system's button. A button without an action is one with
// `enabled: false`; while `isLoading` it shows a spinner and ignores taps.
// Only the primary variant looks different when disabled.
Item {
    id: root

    enum Variant { Primary, Outline, Ghost, Danger }
    enum Size { Small, Medium, Large }

    property string label
    property bool isLoading: false
    property int variant: TvButton.Primary
    property int size: TvButton.Medium

    readonly property bool interactive: enabled && !isLoading
    readonly property color fillColor: {
        switch (variant) {
        case TvButton.Outline: return "white"
        case TvButton.Ghost: return "transparent"
        case TvButton.Danger: return TovanaTheme.alpha(TovanaTheme.danger, 0.1)
        default: return interactive ? TovanaTheme.brand : TovanaTheme.alpha(TovanaTheme.brand, 0.5)
        }
    }
    readonly property color borderColor: {
        switch (variant) {
        case TvButton.Outline: return TovanaTheme.brand
        case TvButton.Danger: return TovanaTheme.alpha(TovanaTheme.danger, 0.3)
        default: return "transparent"
        }
    }
    readonly property color contentColor: {
        switch (variant) {
        case TvButton.Outline: return TovanaTheme.brand
        case TvButton.Ghost: return TovanaTheme.brandText
        case TvButton.Danger: return TovanaTheme.danger
        default: return "white"
        }
    }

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
        radius: TovanaTheme.radius3
    }

    implicitHeight: size === TvButton.Small ? 40 : size === TvButton.Large ? 56 : 48
    implicitWidth: Math.max(120, labelText.implicitWidth + 48)
    Layout.fillWidth: true

    Rectangle {
        id: background
        anchors.fill: parent
        radius: TovanaTheme.radius3
        color: root.fillColor
        border.width: root.borderColor.a > 0 ? 2 : 0
        border.color: root.borderColor
        clip: true

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: root.contentColor
            opacity: tapArea.pressed ? 0.14 : tapArea.containsMouse ? 0.06 : 0
            Behavior on opacity { NumberAnimation { duration: 120 } }
        }
    }

    TvText {
        id: labelText
        objectName: "label"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, root.width - 24)
        visible: !root.isLoading
        role: "buttonLabel"
        // Labels can carry names people chose: never read as markup.
        textFormat: Text.PlainText
        text: root.label
        color: root.contentColor
        elide: Text.ElideRight
        maximumLineCount: 1
        horizontalAlignment: Text.AlignHCenter
    }

    TvSpinner {
        objectName: "spinner"
        anchors.centerIn: parent
        visible: root.isLoading
        diameter: 20
        strokeWidth: 2
        color: root.contentColor
    }

    MouseArea {
        id: tapArea
        anchors.fill: parent
        enabled: root.interactive
        hoverEnabled: true
        cursorShape: root.interactive ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: {
            Haptics.light()
            root.pressed()
        }
    }
}
