import QtQuick
import Tovana.Design
import Tovana.Call

// Everyone in equal tiles.
Item {
    id: root

    property var participants: []
    property bool isRealMode: false
    property bool isVideoEnabled: true
    property QtObject platform: null
    property Component cameraPreview: null
    property bool isGroupRoom: false
    property real bottomInset: 0

    signal showPinned()

    readonly property int columns: CallViewGeometry.gridColumns(participants.length, width)
    readonly property size cell: CallViewGeometry.gridCellSize(participants.length, width, height, bottomInset)
    readonly property real aspect: CallViewGeometry.gridCellAspect(cell)

    Flickable {
        anchors.fill: parent
        contentHeight: grid.height + 16 + root.bottomInset
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Grid {
            id: grid
            x: 8
            y: 8
            columns: root.columns
            spacing: 8
            Repeater {
                model: root.participants.length
                delegate: Rectangle {
                    id: gridCell
                    required property int index
                    objectName: "gridTile" + index
                    width: (root.width - 16 - (root.columns - 1) * 8) / root.columns
                    height: width / root.aspect
                    radius: TovanaTheme.radius3
                    color: TovanaTheme.cameraPanel
                    border.width: 1
                    border.color: TovanaTheme.whiteAt(0.2)
                    clip: true
                    VideoTile {
                        anchors.fill: parent
                        anchors.margins: 1
                        participant: root.participants[gridCell.index]
                        isLocal: CallViewGeometry.entryIsLocal(root.participants, gridCell.index)
                        remoteIndex: CallViewGeometry.remoteIndexOf(root.participants, gridCell.index)
                        isRealMode: root.isRealMode
                        isVideoEnabled: root.isVideoEnabled
                        platform: root.platform
                        cameraPreview: root.cameraPreview
                    }
                }
            }
        }
    }

    Rectangle {
        objectName: "pinnedButton"
        visible: CallViewGeometry.isGroupCall(root.isGroupRoom, root.participants.length)
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 8
        width: 36
        height: 36
        radius: TovanaTheme.radius2
        color: TovanaTheme.blackAt(0.5)
        CallIcon {
            anchors.centerIn: parent
            width: 20
            height: 20
            name: "featured_video"
            color: TovanaTheme.white
        }
        MouseArea {
            anchors.fill: parent
            // A press on the video takes the keyboard from a text field, so the
            // call's keys work again.
            onPressed: forceActiveFocus()
            cursorShape: Qt.PointingHandCursor
            onClicked: {
                Haptics.light()
                root.showPinned()
            }
        }
    }
}
