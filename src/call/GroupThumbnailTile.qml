import QtQuick
import Tovana.Design
import Tovana.Call

// A small labelled tile of the pinned layout's panel.
Rectangle {
    id: root

    property var participant: ({})
    property bool isActiveSpeaker: false
    property bool isLocal: false
    property bool isRealMode: false
    property bool isVideoEnabled: true
    property QtObject platform: null
    property int remoteIndex: 0
    property Component cameraPreview: null

    radius: TovanaTheme.radius3
    color: TovanaTheme.cameraPanel
    border.width: isActiveSpeaker ? 2.5 : 1
    border.color: isActiveSpeaker ? TovanaTheme.success : TovanaTheme.whiteAt(0.2)

    Item {
        anchors.fill: parent
        anchors.margins: 1
        clip: true

        VideoTile {
            anchors.fill: parent
            participant: root.participant
            isLocal: root.isLocal
            isRealMode: root.isRealMode
            isVideoEnabled: root.isVideoEnabled
            platform: root.platform
            remoteIndex: root.remoteIndex
            cameraPreview: root.cameraPreview
        }

        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 28
            gradient: Gradient {
                GradientStop { position: 0; color: "transparent" }
                GradientStop { position: 1; color: TovanaTheme.blackAt(0.7) }
            }
            Row {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: TovanaTheme.space1_5
                spacing: TovanaTheme.space1
                CallIcon {
                    visible: !CallViewGeometry.entryMicOn(root.participant)
                    width: 12
                    height: 12
                    name: "mic_off"
                    color: TovanaTheme.danger
                }
                Text {
                    objectName: "thumbnailName"
                    width: parent.width - 16
                    text: CallViewGeometry.entryName(root.participant)
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: TovanaTheme.white
                    font.pixelSize: TovanaTheme.fontSize2xs
                    font.weight: Font.Medium
                }
            }
        }
    }
}
