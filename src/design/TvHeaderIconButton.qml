import QtQuick
import Tovana.Design

// A round 44 by 44 tap target on a brand bar: a white glyph at 18, or an
// image at 20 by 20.
Item {
    id: root

    property string icon
    property url imageSource
    property bool haptic: true
    // Shown on hover and keyboard focus: what the button does.
    property string toolTip

    signal tap()

    activeFocusOnTab: root.enabled
    // Enter and Space press a focused button, as a click does.
    Keys.onPressed: (event) => {
        if (root.enabled && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space)) {
            event.accepted = true
            root.tap()
        }
    }

    TvFocusRing {
        objectName: "focusRing"
        visible: root.activeFocus
        radius: TovanaTheme.radius5_5
    }

    implicitWidth: 44
    implicitHeight: 44

    Rectangle {
        anchors.fill: parent
        radius: TovanaTheme.radius5_5
        color: "white"
        opacity: tapArea.pressed ? 0.2 : tapArea.containsMouse ? 0.08 : 0
        Behavior on opacity { NumberAnimation { duration: 120 } }
    }

    TvIcon {
        anchors.centerIn: parent
        visible: root.icon.length > 0
        name: root.icon
        size: 18
        width: 18
        height: 18
        color: "white"
    }

    Image {
        anchors.centerIn: parent
        visible: root.imageSource.toString().length > 0 // qmllint disable type
        source: root.imageSource
        sourceSize: Qt.size(40, 40) // qmllint disable type
        width: 20
        height: 20
        smooth: true
        mipmap: true
    }

    MouseArea {
        id: tapArea
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: {
            if (root.haptic)
                Haptics.light()
            root.tap()
        }
    }

    TvToolTip {
        objectName: "toolTip"
        text: root.toolTip
        visible: text.length > 0 && (tapArea.containsMouse || root.activeFocus)
    }
}
