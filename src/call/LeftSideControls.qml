import QtQuick
import Tovana.Design
import Tovana.Call

// The media controls of a group call: a glass column at the left with the
// end-call button and a button that puts the column away.
GlassContainer {
    id: root

    property bool isMicEnabled: true
    property bool isVideoEnabled: true

    signal toggleMic()
    signal toggleVideo()
    signal switchCamera()
    signal endCall()
    signal collapse()

    borderRadius: 32
    padding: 4
    width: 64
    height: column.implicitHeight + 8

    Column {
        id: column
        spacing: 4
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
        CallControlButton {
            objectName: "endCallButton"
            icon: "call_end"
            activeColor: TovanaTheme.danger
            toolTip: "End call (Esc)"
            onTapped: root.endCall()
        }
        GlassCircle {
            objectName: "collapseButton"
            size: 56
            borderWidth: 1
            CallIcon {
                anchors.centerIn: parent
                width: 28
                height: 28
                name: "chevron_left"
                color: TovanaTheme.white
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: {
                    Haptics.light()
                    root.collapse()
                }
            }
            TvButtonFeedback {
                toolTip: "Hide controls"
                onActivated: {
                    Haptics.light()
                    root.collapse()
                }
            }
        }
    }
}
