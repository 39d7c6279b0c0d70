import QtQuick
import Tovana.Design
import Tovana.Call

// One person fills the area; the other floats in a top corner as the movable
// self-view, or as a small round chip while it is put away.
Item {
    id: root

    property var participants: []
    property bool isRealMode: false
    property bool isVideoEnabled: true
    property QtObject platform: null
    property Component cameraPreview: null
    property bool isSwapped: false
    property int pipCorner: 1
    property bool isMinimized: false
    property DraggablePiPController pipController: null
    property int highlightedCorner: -1
    property real topInset: 0

    signal doubleTapMain()
    signal longPressMain()
    signal minimize()
    signal restore()
    signal cornerChanged(int corner)
    signal cornerTap(int corner)

    readonly property int mainIndex: isSwapped ? 1 : 0
    readonly property int selfIndex: isSwapped ? 0 : 1
    readonly property Item selfView: selfViewLoader.item // qmllint disable type

    function entry(index) {
        return index < participants.length ? participants[index] : ({})
    }

    Component {
        id: tileOf
        VideoTile {
            property int index: 0
            participant: root.entry(index)
            isLocal: CallViewGeometry.entryIsLocal(root.participants, index)
            isRealMode: root.isRealMode
            isVideoEnabled: root.isVideoEnabled
            platform: root.platform
            remoteIndex: CallViewGeometry.remoteIndexOf(root.participants, index)
            cameraPreview: root.cameraPreview
        }
    }

    // Main video, cross-fading when the two people change places.
    Item {
        id: mainArea
        objectName: "mainVideo"
        anchors.fill: parent
        Repeater {
            model: [0, 1]
            delegate: Loader {
                required property int modelData
                anchors.fill: parent
                sourceComponent: tileOf
                // Only a tile on show holds its attendee's video.
                active: opacity > 0
                onLoaded: {
                    item.index = modelData
                    item.isLarge = true
                }
                opacity: root.mainIndex === modelData ? 1 : 0
                visible: opacity > 0
                Behavior on opacity {
                    NumberAnimation { duration: 350; easing.type: root.mainIndex === modelData ? Easing.OutCubic : Easing.InCubic }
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
                root.doubleTapMain()
            }
            onPressAndHold: {
                Haptics.medium()
                root.longPressMain()
            }
        }
    }

    Loader {
        id: selfViewLoader
        anchors.fill: parent
        active: true
        opacity: root.isMinimized ? 0 : 1
        visible: opacity > 0
        scale: root.isMinimized ? 0.6 : 1
        transformOrigin: root.pipCorner === 0 ? Item.TopLeft : Item.TopRight
        Behavior on opacity { NumberAnimation { duration: 300; easing.type: root.isMinimized ? Easing.InCubic : Easing.OutCubic } }
        Behavior on scale { NumberAnimation { duration: 300; easing.type: root.isMinimized ? Easing.InCubic : Easing.OutCubic } }
        sourceComponent: DraggablePiPWidget {
            objectName: "selfView"
            controller: root.pipController
            onTapped: root.minimize()
            onCornerChanged: corner => root.cornerChanged(corner)
            Repeater {
                model: [0, 1]
                delegate: Loader {
                    required property int modelData
                    anchors.fill: parent
                    sourceComponent: tileOf
                    active: opacity > 0
                    onLoaded: item.index = modelData
                    opacity: root.selfIndex === modelData ? 1 : 0
                    visible: opacity > 0
                    Behavior on opacity {
                        NumberAnimation { duration: 350; easing.type: root.selfIndex === modelData ? Easing.OutCubic : Easing.InCubic }
                    }
                }
            }
        }
    }

    MinimizedPiP {
        objectName: "minimizedPiP"
        areaItem: root
        corner: root.pipCorner
        opacity: root.isMinimized ? 1 : 0
        visible: opacity > 0
        scale: root.isMinimized ? 1 : 0.6
        transformOrigin: root.pipCorner === 0 ? Item.TopLeft : Item.TopRight
        Behavior on opacity { NumberAnimation { duration: 300; easing.type: Easing.OutCubic } }
        Behavior on scale { NumberAnimation { duration: 300; easing.type: Easing.OutCubic } }
        onTapped: root.restore()
    }

    CornerTouchTargets {
        objectName: "cornerTargets"
        anchors.fill: parent
        currentCorner: root.pipCorner
        highlightedCorner: root.highlightedCorner
        topInset: root.topInset
        onCornerTapped: corner => root.cornerTap(corner)
    }
}
