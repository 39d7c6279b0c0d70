import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
import Tovana.Call
import Tovana.Design
import Tovana.Foundation
import Tovana.Shell

// The waiting screen between joining the queue and the call. Its controller
// decides everything; the views only show the state it is in.
Rectangle {
    id: root
    objectName: "matchmakingWaitingScreen"

    // The navigator's arguments: token, interests, mockMode, isLocalMode,
    // showPartnerNoShowMessage, partyId, partyCategory, groupSize, roomId and
    // the queue service as matchmakingService.
    property string token
    property var interests
    property bool mockMode: false
    property bool isLocalMode: false
    property bool showPartnerNoShowMessage: false
    property string partyId
    property string partyCategory
    property int groupSize: 0
    property string roomId
    property QtObject matchmakingService

    readonly property var controller: model.controller
    readonly property string viewIdentity: controller ? controller.viewIdentity : "searching"
    // Whether the self-view fills the screen; kept here across rebuilds.
    property bool mirrorExpanded: false
    onViewIdentityChanged: if (viewIdentity === "party_match_preview") mirrorExpanded = false

    color: TovanaTheme.scaffoldBg
    implicitWidth: 1280
    implicitHeight: 800

    MatchmakingWaitingModel {
        id: model
        objectName: "waitingModel"
        services: AppServices
        arguments: ({
            token: root.token,
            interests: root.interests,
            mockMode: root.mockMode,
            isLocalMode: root.isLocalMode,
            showPartnerNoShowMessage: root.showPartnerNoShowMessage,
            partyId: root.partyId,
            partyCategory: root.partyCategory,
            groupSize: root.groupSize,
            roomId: root.roomId,
            matchmakingService: root.matchmakingService
        })
    }

    Connections {
        target: root.controller
        function onCloseRequested() { AppNavigator.pop() }
        function onVideoRoomRequested(args) { AppNavigator.replace("VideoRoomScreenV2", args) }
        function onPartyLobbyRequested(args) { AppNavigator.replace("PartyLobbyScreen", args) }
    }

    Component.onCompleted: Qt.callLater(function() { if (root.controller) root.controller.firstFrameDrawn() }) // qmllint disable type
    Component.onDestruction: if (root.controller) root.controller.dispose()

    // The back gesture (Escape) goes through the controller, which only
    // lets it close where the state allows.
    focus: true
    Keys.onEscapePressed: if (root.controller) root.controller.backRequested()

    WaitingBackdrop {
        anchors.fill: parent
        visible: root.viewIdentity !== "party_match_preview" && root.viewIdentity !== "party_waiting"
    }

    // The partner's live peep, behind the views of a proposed match. It
    // stays in place the whole time so the viewer has its sink before a peep
    // starts.
    TvVideoSurface {
        id: peepVideo
        objectName: "peepVideo"
        anchors.fill: parent
        visible: model.peepViewer.active // qmllint disable type
                 && (root.viewIdentity === "waitingForPartner" || root.viewIdentity === "matchFound")
        // The surface's sink can come after it is complete.
        Component.onCompleted: model.peepViewer.videoSink = peepVideo.videoSink
        onVideoSinkChanged: model.peepViewer.videoSink = peepVideo.videoSink
    }

    Loader {
        id: view
        anchors.fill: parent
        anchors.margins: TovanaTheme.space6
        sourceComponent: {
            if (!root.controller)
                return null
            switch (root.viewIdentity) {
            case "error": return errorView
            case "timeout": return timeoutView
            case "matchFound": return matchFoundView
            case "waitingForPartner": return partnerWaitingView
            case "party_waiting": return partyWaitingView
            case "party_match_preview": return partyPreviewView
            default: return searchingView
            }
        }
        opacity: 0
        onLoaded: { opacity = 0; fadeIn.restart() }
        NumberAnimation { id: fadeIn; target: view; property: "opacity"; from: 0; to: 1; duration: 400 }
    }

    Component {
        id: searchingView
        Item {
            objectName: "searchingView"
            AppIconButton {
                objectName: "closeButton"
                anchors { left: parent.left; top: parent.top }
                icon: "close"
                color: TovanaTheme.textPrimary
                onPressed: root.controller.cancelMatchmaking()
            }
            Rectangle {
                objectName: "estimatedWaitChip"
                visible: root.controller.search.estimatedWaitText.length > 0 && root.controller.search.unreachableNotice.length === 0
                anchors { right: parent.right; top: parent.top }
                height: 36
                width: chipRow.implicitWidth + 2 * TovanaTheme.space4
                radius: TovanaTheme.radius5
                color: TovanaTheme.faintFill
                border.color: TovanaTheme.cardBorder
                Row {
                    id: chipRow
                    anchors.centerIn: parent
                    spacing: TovanaTheme.space2
                    TvIcon { name: "schedule"; size: 16; color: TovanaTheme.textSecondary; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        text: root.controller.search.estimatedWaitText
                        color: TovanaTheme.textSecondary
                        font.pixelSize: TovanaTheme.fontSizeSm
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }
            Column {
                anchors.centerIn: parent
                width: Math.min(parent.width, 560)
                spacing: TovanaTheme.space6
                SearchOrb {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 220
                    height: 220
                }
                Text {
                    objectName: "currentTip"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: root.controller.search.currentTip
                    color: TovanaTheme.textPrimary
                    font.pixelSize: TovanaTheme.fontSize2xl
                    font.bold: true
                }
                Rectangle {
                    objectName: "unreachableNotice"
                    visible: root.controller.search.unreachableNotice.length > 0
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(parent.width, unreachableRow.implicitWidth + 2 * TovanaTheme.space4)
                    height: unreachableRow.implicitHeight + 2 * TovanaTheme.space2
                    radius: TovanaTheme.radius4
                    color: TovanaTheme.faintFill
                    border.color: TovanaTheme.cardBorder
                    Row {
                        id: unreachableRow
                        anchors.centerIn: parent
                        spacing: TovanaTheme.space2
                        TvIcon { name: "refresh"; size: 16; color: TovanaTheme.textPrimary; anchors.verticalCenter: parent.verticalCenter }
                        Text {
                            text: root.controller.search.unreachableNotice
                            color: TovanaTheme.textPrimary
                            font.pixelSize: TovanaTheme.fontSizeSm
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                }
                Rectangle {
                    visible: root.controller.search.unreachableNotice.length === 0
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: elapsedText.implicitWidth + 2 * TovanaTheme.space4
                    height: 32
                    radius: TovanaTheme.radius4
                    color: TovanaTheme.faintFill
                    Text {
                        id: elapsedText
                        objectName: "elapsedText"
                        anchors.centerIn: parent
                        text: root.controller.search.elapsedText
                        color: TovanaTheme.textSecondary
                        font.pixelSize: TovanaTheme.fontSizeSm
                    }
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: root.controller.search.totalChatting + " chatting \u00b7 " + root.controller.search.totalSearching + " searching"
                    color: TovanaTheme.textSecondary
                    font.pixelSize: TovanaTheme.fontSizeSm
                }
            }
            AppButton {
                objectName: "cancelButton"
                // A form's width at most, as the other screens' main buttons.
                anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom }
                width: TovanaTheme.columnWidth(parent.width, TovanaTheme.formColumnWidth)
                isFullWidth: true
                label: "Cancel"
                onPressed: root.controller.cancelMatchmaking()
            }
        }
    }

    component CentredMessage: Column {
        id: message
        property string iconName
        property string title
        property string body
        property string actionLabel
        anchors.centerIn: parent
        width: Math.min(parent.width, 420)
        spacing: TovanaTheme.space4
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 88; height: 88; radius: 44
            color: TovanaTheme.faintFill
            TvIcon { anchors.centerIn: parent; name: message.iconName; size: 40; color: TovanaTheme.textPrimary }
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: message.title
            color: TovanaTheme.textPrimary
            font.pixelSize: TovanaTheme.fontSize2xl
            font.bold: true
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: message.body
            color: TovanaTheme.textSecondary
            font.pixelSize: TovanaTheme.fontSizeBase
        }
        AppButton {
            anchors.horizontalCenter: parent.horizontalCenter
            label: message.actionLabel
            onPressed: root.controller.retry()
        }
        AppTextButton {
            anchors.horizontalCenter: parent.horizontalCenter
            label: "Go Back"
            onPressed: AppNavigator.pop()
        }
    }

    Component {
        id: errorView
        Item {
            objectName: "errorView"
            CentredMessage {
                iconName: "error_outline"
                title: "Connection Error"
                body: root.controller.errorMessage.length > 0 ? root.controller.errorMessage
                                                              : "Something went wrong.\nPlease check your connection."
                actionLabel: "Retry"
            }
        }
    }

    Component {
        id: timeoutView
        Item {
            objectName: "timeoutView"
            CentredMessage {
                iconName: "schedule"
                title: "No Match Found"
                body: "Everyone seems busy right now.\nTry again in a moment!"
                actionLabel: "Try Again"
            }
        }
    }

    Component {
        id: matchFoundView
        Item {
            objectName: "matchFoundView"
            Column {
                anchors.fill: parent
                spacing: TovanaTheme.space4
                Rectangle {
                    id: card
                    width: parent.width
                    height: parent.height - connecting.height - parent.spacing
                    radius: TovanaTheme.radius6
                    clip: true
                    color: TovanaTheme.cameraBacking
                    border.width: 2
                    border.color: TovanaTheme.brand
                    Image {
                        id: photo
                        anchors.fill: parent
                        source: root.controller.partner.imageUrl || ""
                        fillMode: Image.PreserveAspectCrop
                        asynchronous: true
                        layer.enabled: reveal.blur > 0.01
                        layer.effect: FastBlur { radius: 48 * reveal.blur }
                    }
                    QtObject {
                        id: reveal
                        property real blur
                        NumberAnimation on blur { from: 1; to: 0; duration: 1500; easing.type: Easing.OutCubic }
                    }
                    Text {
                        anchors { left: parent.left; bottom: parent.bottom; margins: TovanaTheme.space5 }
                        text: root.controller.partner.label || ""
                        textFormat: Text.PlainText
                        color: TovanaTheme.white
                        font.pixelSize: TovanaTheme.fontSize3xl
                        font.bold: true
                    }
                }
                Text {
                    id: connecting
                    objectName: "connectingText"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Connecting with " + (root.controller.partner.firstName || "Someone") + "..."
                    textFormat: Text.PlainText
                    color: TovanaTheme.textPrimary
                    font.pixelSize: TovanaTheme.fontSizeLg
                }
            }
        }
    }

    Component {
        id: partnerWaitingView
        Item {
            objectName: "partnerWaitingView"
            Column {
                anchors.centerIn: parent
                spacing: TovanaTheme.space5
                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 120; height: 120; radius: 60
                    clip: true
                    color: TovanaTheme.faintFill
                    TvIcon { anchors.centerIn: parent; name: "person_outline"; size: 48; color: TovanaTheme.textPrimary }
                    Image {
                        anchors.fill: parent
                        visible: status === Image.Ready
                        source: root.controller.partner.imageUrl || ""
                        fillMode: Image.PreserveAspectCrop
                    }
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    horizontalAlignment: Text.AlignHCenter
                    text: "Waiting for " + (root.controller.partner.firstName || "Someone") + "\nto respond..."
                    textFormat: Text.PlainText
                    color: TovanaTheme.textPrimary
                    font.pixelSize: TovanaTheme.fontSizeXl
                }
                TvSpinner { anchors.horizontalCenter: parent.horizontalCenter }
                AppTextButton {
                    objectName: "cancelPill"
                    anchors.horizontalCenter: parent.horizontalCenter
                    label: "Cancel"
                    onPressed: root.controller.cancelWaitingForPartner()
                }
            }
        }
    }

    Component {
        id: partyWaitingView
        Rectangle {
            objectName: "partyWaitingView"
            color: TovanaTheme.scaffoldBg
            Column {
                anchors.centerIn: parent
                width: Math.min(parent.width, 480)
                spacing: TovanaTheme.space5
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Waiting for others..."
                    color: TovanaTheme.textPrimary
                    font.pixelSize: TovanaTheme.fontSize2xl
                    font.bold: true
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: root.controller.party.partyProgressText
                    color: TovanaTheme.textSecondary
                    font.pixelSize: TovanaTheme.fontSizeBase
                }
                GroupMatchGrid {
                    width: parent.width
                    members: root.controller.party.groupMembers
                    columns: root.controller.party.gridColumns
                }
                AppTextButton {
                    anchors.horizontalCenter: parent.horizontalCenter
                    label: "Cancel"
                    onPressed: root.controller.cancelPartyWaiting()
                }
            }
        }
    }

    Component {
        id: partyPreviewView
        Rectangle {
            objectName: "partyPreviewView"
            color: TovanaTheme.scaffoldBg
            Column {
                anchors.centerIn: parent
                width: Math.min(parent.width, 480)
                spacing: TovanaTheme.space4
                scale: 0.9
                opacity: 0
                Component.onCompleted: { scale = 1; opacity = 1 }
                Behavior on scale { NumberAnimation { duration: 500; easing.type: Easing.OutBack } }
                Behavior on opacity { NumberAnimation { duration: 400 } }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Group Match Found!"
                    color: TovanaTheme.textPrimary
                    font.pixelSize: TovanaTheme.fontSize3xl
                    font.bold: true
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: root.controller.partyTitle
                    color: TovanaTheme.textSecondary
                    font.pixelSize: TovanaTheme.fontSizeLg
                }
                GroupMatchGrid {
                    objectName: "previewGrid"
                    width: parent.width
                    members: root.controller.party.groupMembers
                    columns: root.controller.party.gridColumns
                    showActions: true
                    hasAccepted: root.controller.party.hasAccepted
                    onAccept: root.controller.acceptMatch()
                    onDecline: root.controller.skipMatch()
                }
            }
            Rectangle {
                objectName: "countdownPill"
                visible: root.controller.showsCountdown && root.controller.party.countdownSeconds > 0
                anchors { right: parent.right; top: parent.top }
                width: 64; height: 36; radius: 18
                color: root.controller.party.countdownSeconds > 5 ? TovanaTheme.strongFill : TovanaTheme.danger
                Text {
                    anchors.centerIn: parent
                    text: root.controller.party.countdownSeconds + "s"
                    color: root.controller.party.countdownSeconds > 5 ? TovanaTheme.textPrimary : TovanaTheme.white
                    font.pixelSize: TovanaTheme.fontSizeBase
                    font.bold: true
                }
            }
        }
    }

    // The self-view, over the searching view only.
    MirrorSelfView {
        objectName: "mirrorSelfView"
        controller: root.controller
        expanded: root.mirrorExpanded
        onToggled: root.mirrorExpanded = !root.mirrorExpanded
        visible: root.viewIdentity === "searching" && root.controller !== null && root.controller.mirrorReady
    }

    // The requeue notice: over the screen for three seconds, or until tapped.
    Rectangle {
        objectName: "requeueNotice"
        anchors.fill: parent
        visible: root.controller ? root.controller.requeueNoticeVisible : false
        color: TovanaTheme.blackAt(0.54)
        TapHandler { onTapped: root.controller.dismissRequeueNotice() }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            y: parent.height * 0.2 - height / 2
            width: parent.width - 2 * TovanaTheme.space8
            height: noticeRow.implicitHeight + 2 * TovanaTheme.space4
            radius: TovanaTheme.radius4
            color: TovanaTheme.cardBg
            border.color: TovanaTheme.cardBorder
            Row {
                id: noticeRow
                anchors.centerIn: parent
                spacing: TovanaTheme.space3
                TvIcon { name: "refresh"; size: 22; color: TovanaTheme.textPrimary; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    text: "The other person couldn't connect.\nFinding you someone new!"
                    color: TovanaTheme.textPrimary
                    font.pixelSize: TovanaTheme.fontSizeSm
                    font.weight: Font.Medium
                    lineHeight: 1.3
                }
            }
        }
    }
}
