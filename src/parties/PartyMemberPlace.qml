import QtQuick
import Tovana.Design
import Tovana.Call

// One member's place: the avatar in its ring (green while the microphone is
// live, brand for the person), the leader's star, the mute mark and the
// name. A long press opens the leader's member sheet where offered.
Item {
    id: root

    // One entry of PartyLobbyController.members.
    property var member: ({})
    readonly property bool micLive: member.micLive === true
    readonly property bool isMe: member.isMe === true

    signal optionsRequested()

    implicitWidth: 76
    implicitHeight: column.implicitHeight

    Column {
        id: column
        width: parent.width
        spacing: TovanaTheme.space1

        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 64
            height: 64

            Rectangle {
                objectName: "ring"
                anchors.fill: parent
                radius: width / 2
                color: "transparent"
                border.width: root.micLive ? 3 : root.isMe ? 2 : 0
                border.color: root.micLive ? TovanaTheme.success : TovanaTheme.brand
            }
            Rectangle {
                anchors.centerIn: parent
                width: 56
                height: 56
                radius: width / 2
                clip: true
                color: TovanaTheme.avatarFallbackBg
                TvText {
                    anchors.centerIn: parent
                    visible: avatar.status !== Image.Ready
                    text: root.member.initial || "?"
                    textFormat: Text.PlainText
                    font.pixelSize: TovanaTheme.fontSize4xl
                    font.bold: true
                    color: TovanaTheme.textPrimary
                }
                Image {
                    id: avatar
                    anchors.fill: parent
                    fillMode: Image.PreserveAspectCrop
                    source: root.member.avatarUrl || ""
                    asynchronous: true
                    visible: status === Image.Ready
                }
            }
            Rectangle {
                objectName: "leaderMark"
                visible: root.member.isLeader === true
                anchors.right: parent.right
                anchors.top: parent.top
                width: 22
                height: 22
                radius: width / 2
                color: TovanaTheme.warning
                TvText {
                    anchors.centerIn: parent
                    text: "★"
                    font.pixelSize: TovanaTheme.fontSizeXs
                    color: TovanaTheme.white
                }
            }
            Rectangle {
                objectName: "micMark"
                visible: root.member.mutedByLeader === true || root.micLive
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                width: 20
                height: 20
                radius: width / 2
                color: root.member.mutedByLeader === true ? TovanaTheme.danger : TovanaTheme.success
                CallIcon {
                    anchors.centerIn: parent
                    width: 12
                    height: 12
                    name: root.member.mutedByLeader === true ? "mic_off" : "mic"
                    color: TovanaTheme.white
                }
            }
        }
        TvText {
            objectName: "memberName"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.member.name || ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: TovanaTheme.fontSizeXs
            font.weight: Font.Medium
            color: TovanaTheme.textPrimary
        }
        TvText {
            visible: root.member.isLeader === true
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Leader"
            font.pixelSize: TovanaTheme.fontSize2xs
            font.weight: Font.DemiBold
            color: TovanaTheme.brand
        }
    }

    MouseArea {
        anchors.fill: parent
        enabled: root.member.hasOptions === true
        onPressAndHold: root.optionsRequested()
    }
}
