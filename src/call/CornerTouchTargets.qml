import QtQuick
import Tovana.Design
import Tovana.Call

// Tap targets over the two top corners the self-view is not in; the one just
// tapped lights up while the self-view travels there.
Item {
    id: root

    property int currentCorner: 1
    // A corner, or -1 for none.
    property int highlightedCorner: -1
    property real topInset: 0

    signal cornerTapped(int corner)

    Repeater {
        model: [0, 1]
        delegate: Rectangle {
            id: target
            required property int modelData
            readonly property rect place: CallViewGeometry.cornerTargetRect(modelData, Qt.size(root.width, root.height),
                                                                             root.topInset)
            readonly property bool lit: root.highlightedCorner === modelData
            objectName: "cornerTarget" + modelData
            visible: modelData !== root.currentCorner && !(modelData === 1 && root.currentCorner === 2)
            x: place.x
            y: place.y
            width: place.width
            height: place.height
            radius: TovanaTheme.radius4
            color: lit ? TovanaTheme.whiteAt(0.25) : "transparent"
            border.width: lit ? 2.5 : 0
            border.color: TovanaTheme.whiteAt(0.5)
            scale: lit ? 0.95 : 1
            Behavior on scale { NumberAnimation { duration: 350; easing.type: Easing.OutCubic } }
            Behavior on color { ColorAnimation { duration: 350; easing.type: Easing.OutCubic } }

            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: {
                    Haptics.light()
                    root.cornerTapped(target.modelData)
                }
            }
        }
    }
}
