import QtQuick
import QtQuick.Layouts
import Tovana.Foundation
import Tovana.Design
import Tovana.Shell
import Tovana.Call
import Tovana.Parties

// The party lobby: the members with their voice and mute marks, free places
// that invite, and the leader's start. Its controller decides everything;
// this page draws it and answers its requests to navigate.
Item {
    id: root
    objectName: "partyLobbyScreen"

    // The navigator's arguments.
    property string intent: "make_friends"
    property string partyId
    readonly property alias controller: controller

    implicitWidth: 800
    implicitHeight: 600

    PartyLobbyController {
        id: controller
        services: AppServices
        intent: root.intent
        partyId: root.partyId
        onCloseRequested: AppNavigator.pop()
        onWaitingScreenRequested: (args) => AppNavigator.replace("MatchmakingWaitingScreen", args)
        onLeaveConfirmationRequested: (title, message, confirmLabel) => {
            leaveDialog.title = title
            leaveDialog.message = message
            leaveDialog.confirmLabel = confirmLabel
            leaveDialog.open()
        }
    }

    Component.onCompleted: controller.start()
    Component.onDestruction: controller.dispose()

    focus: true
    Keys.onEscapePressed: controller.requestLeave()

    function openInviteSheet() {
        if (!controller.hasParty)
            return
        inviteSheetLoader.active = true
        inviteSheetLoader.item.open() // qmllint disable type
    }

    Rectangle {
        anchors.fill: parent
        color: TovanaTheme.scaffoldBg
    }
    TvRadialGlow {
        anchors.fill: parent
        visible: TovanaTheme.isDark && !controller.isLoading
    }
    Rectangle {
        anchors.fill: parent
        visible: TovanaTheme.isDark && !controller.isLoading
        color: TovanaTheme.blackAt(0.18)
    }

    TvSpinner {
        objectName: "loadingSpinner"
        anchors.centerIn: parent
        visible: controller.isLoading
        diameter: 36
        strokeWidth: 3
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: TovanaTheme.space4
        spacing: TovanaTheme.space4
        visible: !controller.isLoading

        // Header: back (leaves the party) and the party's title.
        RowLayout {
            Layout.fillWidth: true
            spacing: TovanaTheme.space2
            AppIconButton {
                objectName: "backButton"
                icon: "arrow_back"
                color: TovanaTheme.textPrimary
                toolTip: "Leave party"
                onPressed: controller.requestLeave()
            }
            TvText {
                objectName: "lobbyTitle"
                Layout.fillWidth: true
                text: controller.title
                font.pixelSize: TovanaTheme.fontSize2xl
                font.weight: Font.DemiBold
                color: TovanaTheme.textPrimary
                elide: Text.ElideRight
            }
        }

        // How full the party is.
        Rectangle {
            objectName: "contextCard"
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: countRow.implicitWidth + TovanaTheme.space8
            implicitHeight: countRow.implicitHeight + TovanaTheme.space4
            radius: TovanaTheme.radius4
            color: TovanaTheme.cardBg
            border.color: TovanaTheme.cardBorder
            border.width: 1
            RowLayout {
                id: countRow
                anchors.centerIn: parent
                spacing: TovanaTheme.space2
                CallIcon {
                    implicitWidth: 18
                    implicitHeight: 18
                    name: "person"
                    color: TovanaTheme.textSecondary
                }
                TvText {
                    objectName: "memberCountText"
                    text: controller.memberCount + " of " + controller.partySize
                    font.pixelSize: TovanaTheme.fontSizeMd
                    color: TovanaTheme.textPrimary
                }
            }
        }

        // The service stopped answering: the voice and the start wait for it.
        TvText {
            objectName: "unreachableNotice"
            Layout.fillWidth: true
            visible: controller.isUnreachable
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: "Can't reach the party service. Trying again…"
            font.pixelSize: TovanaTheme.fontSizeSm
            color: TovanaTheme.textSecondary
        }

        // The members and free places, or the empty state.
        Flickable {
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: width
            contentHeight: Math.max(height, places.implicitHeight)
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            Flow {
                id: places
                objectName: "memberPlaces"
                visible: controller.memberCount > 0
                width: Math.min(parent.width, 6 * (76 + spacing))
                x: Math.round((parent.width - Math.min(width, implicitPlacesWidth)) / 2)
                y: Math.max(0, Math.round((parent.parent.height - implicitHeight) / 2))
                spacing: TovanaTheme.space4
                readonly property real implicitPlacesWidth:
                    (controller.memberCount + controller.freePlaces) * (76 + spacing) - spacing

                Repeater {
                    model: controller.members
                    delegate: PartyMemberPlace {
                        required property var modelData
                        member: modelData
                        onOptionsRequested: memberSheet.openFor(modelData)
                    }
                }
                Repeater {
                    model: controller.freePlaces
                    delegate: PartyFreePlace {
                        enabled: controller.hasParty
                        onPressed: root.openInviteSheet()
                    }
                }
            }

            Column {
                objectName: "emptyState"
                visible: controller.memberCount === 0
                anchors.centerIn: parent
                spacing: TovanaTheme.space3
                CallIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 48
                    height: 48
                    name: "person"
                    color: TovanaTheme.textTertiary
                }
                TvText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Invite friends to join your party"
                    font.pixelSize: TovanaTheme.fontSizeBase
                    color: TovanaTheme.textSecondary
                }
            }
        }

        // Searching: nothing to press, only the state.
        Column {
            objectName: "searchingState"
            Layout.fillWidth: true
            visible: controller.isSearching
            spacing: TovanaTheme.space2
            TvSpinner {
                anchors.horizontalCenter: parent.horizontalCenter
                diameter: 20
            }
            TvText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Searching for another group..."
                font.pixelSize: TovanaTheme.fontSizeBase
                font.weight: Font.Medium
                color: TovanaTheme.textPrimary
            }
            TvText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "You can still talk with your party"
                font.pixelSize: TovanaTheme.fontSizeXs
                color: TovanaTheme.textSecondary
            }
        }

        RowLayout {
            objectName: "bottomActions"
            Layout.fillWidth: true
            Layout.maximumWidth: TovanaTheme.formColumnWidth
            Layout.alignment: Qt.AlignHCenter
            visible: !controller.isSearching
            spacing: TovanaTheme.space3

            PartyRoundButton {
                objectName: "micButton"
                visible: controller.micAvailable
                iconName: controller.isMicMuted ? "mic_off" : "mic"
                alert: controller.isMicMuted
                toolTip: controller.isMicMuted ? "Unmute" : "Mute"
                onPressed: controller.toggleMicrophone()
            }
            PartyRoundButton {
                objectName: "inviteButton"
                visible: controller.canInvite
                glyph: "+"
                toolTip: "Invite friends"
                onPressed: root.openInviteSheet()
            }
            PartyGradientButton {
                objectName: "startButton"
                Layout.fillWidth: true
                visible: controller.isLeader && controller.hasParty
                label: "Start Matchmaking"
                busy: controller.isStartingMatchmaking
                onPressed: controller.startMatchmaking()
            }
            TvText {
                objectName: "waitingForLeader"
                Layout.fillWidth: true
                visible: !controller.isLeader && controller.hasParty
                horizontalAlignment: Text.AlignHCenter
                text: "Waiting for the leader to start..."
                font.pixelSize: TovanaTheme.fontSizeSm
                color: TovanaTheme.textSecondary
            }
        }
    }

    // The leader's sheet for one member: mute or unmute.
    PartySheet {
        id: memberSheet
        objectName: "memberSheet"
        property string userId
        property string displayName
        property bool isMuted: false
        function openFor(member) {
            userId = member.userId
            displayName = member.displayName
            isMuted = member.mutedByLeader
            open()
        }
        TvText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: memberSheet.displayName
            textFormat: Text.PlainText
            font.pixelSize: TovanaTheme.fontSize2xl
            font.bold: true
            color: TovanaTheme.textPrimary
        }
        PartySheetRow {
            objectName: "muteRow"
            width: parent.width
            iconName: memberSheet.isMuted ? "mic" : "mic_off"
            iconColor: memberSheet.isMuted ? TovanaTheme.success : TovanaTheme.danger
            label: memberSheet.isMuted ? "Unmute" : "Mute"
            onPressed: {
                memberSheet.close()
                controller.toggleMuteMember(memberSheet.userId, !memberSheet.isMuted)
            }
        }
    }

    Loader {
        id: inviteSheetLoader
        active: false
        sourceComponent: PartySheet {
            id: inviteSheet
            heightFraction: 0.7
            onClosed: inviteSheetLoader.active = false
            PartyInviteSheet {
                width: parent.width
                height: inviteSheet.bodyHeight
                // Qualified: inside the sheet, `controller` is the sheet's own.
                token: root.controller.token
                partyId: root.controller.partyId
                shareCode: root.controller.shareCode
                invitedUserIds: root.controller.invitedUserIds
                onInvited: (userId) => root.controller.markInvited(userId)
            }
        }
    }

    BaseDialog {
        id: leaveDialog
        objectName: "leaveDialog"
        dismissible: true
        property string confirmLabel
        actions: [
            DialogAction {
                label: "Cancel"
                onPressed: leaveDialog.done(false)
            },
            DialogAction {
                label: leaveDialog.confirmLabel
                isDestructive: true
                isPrimary: true
                onPressed: leaveDialog.done(true)
            }
        ]
        onFinished: function(result) {
            if (result === true)
                controller.confirmLeave()
        }
    }
}
