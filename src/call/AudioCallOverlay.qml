import QtQuick
import Qt5Compat.GraphicalEffects
import Tovana.Design
import Tovana.Call

// The whole call view of an audio-only direct call.
Rectangle {
    id: root

    property string partnerName: "Unknown"
    property string avatarUrl: ""
    property bool isMicOn: true
    property bool isSpeakerOn: true
    property int elapsedSeconds: 0
    property real pulseScale: 1
    property real bottomInset: 0

    signal toggleMute()
    signal toggleSpeaker()
    signal end()

    color: TovanaTheme.cameraPanel

    Column {
        id: middle
        anchors.horizontalCenter: parent.horizontalCenter
        y: (root.height - height - 48 - root.bottomInset) * 2 / 5
        spacing: TovanaTheme.space4

        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 140
            height: 140
            scale: root.pulseScale
            Rectangle {
                objectName: "initialsAvatar"
                anchors.fill: parent
                radius: 70
                color: TovanaTheme.alpha(TovanaTheme.accentBlue, 0.3)
                border.width: 3
                border.color: TovanaTheme.whiteAt(0.3)
                visible: avatar.status !== Image.Ready
                Text {
                    objectName: "avatarInitials"
                    anchors.centerIn: parent
                    text: CallViewGeometry.initials(root.partnerName)
                    textFormat: Text.PlainText
                    color: TovanaTheme.white
                    font.pixelSize: 48
                    font.weight: Font.DemiBold
                }
            }
            Image {
                id: avatar
                anchors.fill: parent
                anchors.margins: 3
                source: root.avatarUrl
                visible: status === Image.Ready
                fillMode: Image.PreserveAspectCrop
                asynchronous: true
                layer.enabled: visible
                layer.effect: OpacityMask {
                    maskSource: Rectangle {
                        width: avatar.width
                        height: avatar.height
                        radius: width / 2
                    }
                }
            }
        }
        Text {
            objectName: "partnerName"
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.partnerName
            textFormat: Text.PlainText
            color: TovanaTheme.white
            font.pixelSize: TovanaTheme.fontSize7xl
            font.weight: Font.DemiBold
        }
        Text {
            objectName: "audioElapsed"
            anchors.horizontalCenter: parent.horizontalCenter
            text: CallViewGeometry.formatAudioElapsed(root.elapsedSeconds)
            color: TovanaTheme.whiteAt(0.7)
            font.pixelSize: TovanaTheme.fontSizeLg
        }
        Item { width: 1; height: TovanaTheme.space6 }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 40
            Repeater {
                model: [
                    { key: "mute", icon: root.isMicOn ? "mic" : "mic_off", label: root.isMicOn ? "Mute" : "Unmute", active: !root.isMicOn, end: false },
                    { key: "speaker", icon: root.isSpeakerOn ? "volume_up" : "volume_down", label: "Speaker", active: root.isSpeakerOn, end: false },
                    { key: "end", icon: "call_end", label: "End", active: false, end: true }
                ]
                delegate: Column {
                    id: control
                    required property var modelData
                    spacing: TovanaTheme.space2
                    Rectangle {
                        objectName: control.modelData.key + "Button"
                        width: 72
                        height: 72
                        radius: 36
                        color: control.modelData.end ? TovanaTheme.dialogDestructive
                                                     : (control.modelData.active ? TovanaTheme.white : TovanaTheme.whiteAt(0.15))
                        CallIcon {
                            anchors.centerIn: parent
                            width: 30
                            height: 30
                            name: control.modelData.icon
                            color: control.modelData.active && !control.modelData.end ? TovanaTheme.black : TovanaTheme.white
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: {
                                Haptics.light()
                                if (control.modelData.key === "mute")
                                    root.toggleMute()
                                else if (control.modelData.key === "speaker")
                                    root.toggleSpeaker()
                                else
                                    root.end()
                            }
                        }
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: control.modelData.label
                        color: TovanaTheme.whiteAt(0.8)
                        font.pixelSize: TovanaTheme.fontSizeSm
                    }
                }
            }
        }
    }
}
