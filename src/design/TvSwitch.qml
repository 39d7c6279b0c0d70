import QtQuick
import Tovana.Design

// An on/off switch that shows `value` and never changes by itself: a tap
// asks the owner through `changed(newValue)`, and the thumb moves only when
// the owner sets the new value.
Item {
    id: root

    property bool value: false

    signal changed(bool newValue)

    implicitWidth: 52
    implicitHeight: 32

    Rectangle {
        id: track
        anchors.fill: parent
        radius: height / 2
        color: root.value ? TovanaTheme.brand : TovanaTheme.line
        Behavior on color { ColorAnimation { duration: 100 } }
    }

    Item {
        id: thumb
        width: 28
        height: 28
        y: 2
        x: root.value ? root.width - width - 2 : 2
        Behavior on x { NumberAnimation { duration: 100; easing.type: Easing.OutCubic } }

        TvBoxShadow {
            anchors.fill: parent
            radius: TovanaTheme.radius3_5
            shadows: [{ color: TovanaTheme.blackAt(26 / 255), offsetX: 0, offsetY: 2, blurRadius: 4, spread: 0 }]
        }
        Rectangle {
            anchors.fill: parent
            radius: TovanaTheme.radius3_5
            color: "white"
        }
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: {
            Haptics.light()
            root.changed(!root.value)
        }
    }
}
