import QtQuick
import Tovana.Design
import Tovana.Call

// The media controls of a one-to-one call: a glass pill whose microphone,
// camera and switch-camera buttons fold away under an arrow.
GlassContainer {
    id: root

    property bool isMicEnabled: true
    property bool isVideoEnabled: true
    property bool isExpanded: false

    signal toggleMic()
    signal toggleVideo()
    signal switchCamera()
    signal toggleExpanded()

    borderRadius: 32
    padding: 4
    width: 64
    height: column.height + 8
    Behavior on height { NumberAnimation { duration: 300; easing.type: Easing.InOutCubic } }

    Column {
        id: column
        width: 56
        Item {
            objectName: "mediaButtons"
            width: 56
            height: root.isExpanded ? media.implicitHeight : 0
            opacity: root.isExpanded ? 1 : 0
            visible: opacity > 0
            clip: true
            Behavior on height { NumberAnimation { duration: 300; easing.type: Easing.InOutCubic } }
            Behavior on opacity { NumberAnimation { duration: 250; easing.type: Easing.InOutQuad } }
            Column {
                id: media
                anchors.bottom: parent.bottom
                spacing: 4
                bottomPadding: 4
                CallControlButton {
                    objectName: "micButton"
                    icon: root.isMicEnabled ? "mic" : "mic_off"
                    isActive: root.isMicEnabled
                    toolTip: root.isMicEnabled ? "Mute (M)" : "Unmute (M)"
                    onTapped: root.toggleMic()
                }
                CallControlButton {
                    objectName: "cameraButton"
                    icon: root.isVideoEnabled ? "videocam" : "videocam_off"
                    isActive: root.isVideoEnabled
                    toolTip: root.isVideoEnabled ? "Turn camera off (V)" : "Turn camera on (V)"
                    onTapped: root.toggleVideo()
                }
                CallControlButton {
                    objectName: "switchCameraButton"
                    icon: "switch_camera"
                    toolTip: "Switch camera"
                    onTapped: root.switchCamera()
                }
            }
        }
        GlassCircle {
            objectName: "expandToggle"
            size: 56
            borderWidth: 1
            CallIcon {
                anchors.centerIn: parent
                width: 28
                height: 28
                name: root.isExpanded ? "arrow_down" : "arrow_up"
                color: TovanaTheme.white
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: {
                    Haptics.light()
                    root.toggleExpanded()
                }
            }
            TvButtonFeedback {
                toolTip: root.isExpanded ? "Hide controls (Space)" : "Show controls (Space)"
                onActivated: {
                    Haptics.light()
                    root.toggleExpanded()
                }
            }
            // Folded away, the buttons still say that the microphone or the
            // camera is off: a red mark on each side of the arrow.
            Repeater {
                model: [
                    { name: "collapsedMicOff", icon: "mic_off", shown: !root.isMicEnabled, left: true },
                    { name: "collapsedCameraOff", icon: "videocam_off", shown: !root.isVideoEnabled, left: false }
                ]
                delegate: Rectangle {
                    required property var modelData
                    objectName: modelData.name
                    visible: !root.isExpanded && modelData.shown
                    x: modelData.left ? -2 : parent.width - width + 2
                    y: -2
                    width: 22
                    height: 22
                    radius: 11
                    color: TovanaTheme.danger
                    border.width: 1.5
                    border.color: TovanaTheme.white
                    CallIcon {
                        anchors.centerIn: parent
                        width: 14
                        height: 14
                        name: parent.modelData.icon
                        color: TovanaTheme.white
                    }
                }
            }
        }
    }
}
