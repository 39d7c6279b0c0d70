import QtQuick
import Tovana.Design
import Tovana.Call

// The call's title, the partner's status marks and the elapsed time.
Item {
    id: root

    // Empty when the partner's name is not known.
    property string partnerName
    property bool isPartnerVerified: false
    property bool isGroupRoom: false
    property bool isBibleStudy: false
    property bool isTeamMode: false
    // 0 excellent, 1 good, 2 fair, 3 poor, 4 disconnected.
    property int connectionQuality: 0
    property var participants: []
    property int elapsedSeconds: 0
    property bool verificationEnabled: CallViewGeometry.isVerificationEnabled
    // The pill's tap and long press are developer tools only.
    property bool developerActions: CallViewGeometry.isDeveloperBuild
    property Item backdrop: null

    signal elapsedTap()
    signal elapsedLongPress()

    readonly property bool isGroup: CallViewGeometry.isGroupCall(isGroupRoom, participants.length)
    readonly property var firstEntry: participants.length > 0 ? participants[0] : ({})
    readonly property bool partnerMicOn: CallViewGeometry.entryMicOn(firstEntry)
    readonly property bool partnerVideoOn: firstEntry.isVideoOn === undefined || firstEntry.isVideoOn === null
                                           || firstEntry.isVideoOn === true
    readonly property color qualityColor: [TovanaTheme.success, TovanaTheme.success, TovanaTheme.warning,
                                           Qt.darker(TovanaTheme.warning, 1.15), TovanaTheme.danger][
                                           Math.max(0, Math.min(4, connectionQuality))]

    implicitHeight: 60

    Row {
        id: titleGroup
        anchors.left: parent.left
        anchors.leftMargin: TovanaTheme.space4
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width - pill.width - 12 - 2 * TovanaTheme.space4
        spacing: 0

        Text {
            id: title
            objectName: "title"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, titleGroup.width - extras.width)
            text: CallViewGeometry.topBarTitle(root.partnerName, root.isGroupRoom,
                                               root.isBibleStudy, root.isTeamMode, root.participants)
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: TovanaTheme.white
            font.pixelSize: TovanaTheme.fontSize5xl
            font.weight: Font.DemiBold
            style: Text.Raised
            styleColor: TovanaTheme.blackAt(0.35)
        }
        Row {
            id: extras
            anchors.verticalCenter: parent.verticalCenter
            spacing: 0
            Item { width: root.isGroup ? 8 : 4; height: 1 }
            GlassContainer {
                objectName: "countPill"
                visible: root.isGroup
                anchors.verticalCenter: parent.verticalCenter
                backdrop: root.backdrop
                borderRadius: 12
                blurSigma: 8
                shadows: []
                width: count.implicitWidth + 20
                height: 24
                Text {
                    id: count
                    x: 10
                    y: (24 - height) / 2
                    text: root.participants.length
                    color: TovanaTheme.white
                    font.pixelSize: TovanaTheme.fontSizeXs
                    font.weight: Font.DemiBold
                }
            }
            CallIcon {
                objectName: "verifiedBadge"
                visible: !root.isGroup && root.verificationEnabled && root.isPartnerVerified
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                name: "verified"
                color: TovanaTheme.accentBlue
            }
            Item { width: 8; height: 1; visible: statusMarks.visible }
            Row {
                id: statusMarks
                objectName: "statusMarks"
                visible: !root.isGroup && (!root.partnerMicOn || !root.partnerVideoOn)
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                Rectangle {
                    objectName: "micOffChip"
                    visible: !root.partnerMicOn
                    width: 22
                    height: 22
                    radius: 4
                    color: TovanaTheme.alpha(TovanaTheme.danger, 0.7)
                    CallIcon { anchors.centerIn: parent; width: 14; height: 14; name: "mic_off"; color: TovanaTheme.white }
                }
                Rectangle {
                    objectName: "videoOffChip"
                    visible: !root.partnerVideoOn
                    width: 22
                    height: 22
                    radius: 4
                    color: TovanaTheme.alpha(TovanaTheme.danger, 0.7)
                    CallIcon { anchors.centerIn: parent; width: 14; height: 14; name: "videocam_off"; color: TovanaTheme.white }
                }
            }
        }
    }

    GlassContainer {
        id: pill
        objectName: "elapsedPill"
        anchors.right: parent.right
        anchors.rightMargin: TovanaTheme.space4
        anchors.verticalCenter: parent.verticalCenter
        backdrop: root.backdrop
        borderRadius: 20
        blurSigma: 8
        shadows: []
        width: pillRow.implicitWidth + 28
        height: 36
        Row {
            id: pillRow
            x: 14
            y: (36 - height) / 2
            spacing: 8
            Rectangle {
                objectName: "qualityDot"
                anchors.verticalCenter: parent.verticalCenter
                width: 8
                height: 8
                radius: 4
                color: root.qualityColor
            }
            Text {
                objectName: "elapsedText"
                text: CallViewGeometry.formatCallDuration(root.elapsedSeconds)
                color: TovanaTheme.white
                font.pixelSize: TovanaTheme.fontSizeMd
                font.weight: Font.DemiBold
            }
        }
        MouseArea {
            anchors.fill: parent
            enabled: root.developerActions
            onClicked: root.elapsedTap()
            onPressAndHold: root.elapsedLongPress()
        }
    }
}
