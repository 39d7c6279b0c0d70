import QtQuick
import Tovana.Design
import Tovana.Call

// The two people in equal tiles: side by side on a wide area, stacked on a
// narrow one.
Item {
    id: root

    property var participants: []
    property bool isRealMode: false
    property bool isVideoEnabled: true
    property QtObject platform: null
    property Component cameraPreview: null
    property bool isSwapped: false

    signal swap()
    signal tileLongPress(int index)

    readonly property bool sideBySide: CallViewGeometry.splitSideBySide(width)

    Repeater {
        model: [0, 1]
        delegate: Item {
            id: slot
            required property int modelData
            readonly property int entryIndex: root.isSwapped ? 1 - modelData : modelData
            objectName: "splitTile" + modelData
            x: root.sideBySide ? modelData * (width + 8) : 0
            y: root.sideBySide ? 0 : modelData * (height + 8)
            width: root.sideBySide ? (root.width - 8) / 2 : root.width
            height: root.sideBySide ? root.height : (root.height - 8) / 2
            clip: true

            Rectangle {
                anchors.fill: parent
                radius: TovanaTheme.radius3
                color: TovanaTheme.cameraPanel
                clip: true
                Repeater {
                    model: [0, 1]
                    delegate: Loader {
                        required property int modelData
                        anchors.fill: parent
                        opacity: slot.entryIndex === modelData ? 1 : 0
                        active: opacity > 0
                        visible: opacity > 0
                        Behavior on opacity {
                            NumberAnimation { duration: 350; easing.type: Easing.OutCubic }
                        }
                        sourceComponent: VideoTile {
                            participant: modelData < root.participants.length ? root.participants[modelData] : ({})
                            isLocal: CallViewGeometry.entryIsLocal(root.participants, modelData)
                            remoteIndex: CallViewGeometry.remoteIndexOf(root.participants, modelData)
                            isLarge: true
                            isRealMode: root.isRealMode
                            isVideoEnabled: root.isVideoEnabled
                            platform: root.platform
                            cameraPreview: root.cameraPreview
                        }
                    }
                }
            }
            MouseArea {
                anchors.fill: parent
                // A press on the video takes the keyboard from a text field, so the
                // call's keys work again.
                onPressed: forceActiveFocus()
                pressAndHoldInterval: 500
                onDoubleClicked: {
                    Haptics.medium()
                    root.swap()
                }
                onPressAndHold: root.tileLongPress(slot.entryIndex)
            }
        }
    }
}
