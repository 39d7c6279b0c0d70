import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovana.Design
import Tovana.Foundation
import Tovana.Call
import Tovana.InCall

// The screen of a live call: the connecting view while the meeting is
// joined, the error page when it cannot be, and the call itself. The state
// decides everything; this only lays it out.
Rectangle {
    id: root
    objectName: "videoRoomScreen"

    // The route's arguments.
    property string roomId
    property string token
    property var matchedUserId
    property var partnerName
    property var partnerAvatar
    property bool partnerIsVerified: false
    property bool isPrivateRoom: false
    property var interests
    property bool isGroupRoom: false
    property bool isBibleStudy: false
    property bool isTeamMode: false
    property bool isAudioOnly: false
    property bool isDMCall: false
    property int participantCount: 2

    readonly property alias state: callState

    color: "black"
    implicitWidth: 1280
    implicitHeight: 800
    focus: true

    VideoRoomScreenState {
        id: callState
        services: AppServices
        arguments: ({
            "roomId": root.roomId, "token": root.token, "matchedUserId": root.matchedUserId,
            "partnerName": root.partnerName, "partnerAvatar": root.partnerAvatar,
            "partnerIsVerified": root.partnerIsVerified, "isPrivateRoom": root.isPrivateRoom,
            "interests": root.interests, "isGroupRoom": root.isGroupRoom, "isBibleStudy": root.isBibleStudy,
            "isTeamMode": root.isTeamMode, "isAudioOnly": root.isAudioOnly, "isDMCall": root.isDMCall,
            "participantCount": root.participantCount
        })
        onSnackBarRequested: function(message, kind) {
            if (kind === "success")
                TvSnackBar.success(message)
            else
                TvSnackBar.warning(message)
        }
    }

    Component.onDestruction: {
        TvSnackBar.bottomInset = 0
        callState.dispose()
    }
    // Snack bars float above the call's bottom controls, not over them.
    Binding {
        target: TvSnackBar
        property: "bottomInset"
        value: 80
        when: root.visible
        restoreMode: Binding.RestoreValue
    }

    // Keys reach the call through its key filter, which leaves typing keys
    // to a focused text field.

    readonly property bool connecting: callState.isRealMode && callState.isConnecting
    readonly property bool failed: callState.isRealMode && !callState.isConnecting && callState.errorMessage.length > 0

    // ---- connecting ----------------------------------------------------
    VideoConnectingTransition {
        objectName: "connectingView"
        anchors.fill: parent
        visible: root.connecting
        isAudioOnly: callState.isAudioOnly
    }

    // ---- error -----------------------------------------------------------
    Column {
        objectName: "errorView"
        visible: root.failed
        anchors.centerIn: parent
        width: Math.min(parent.width - 64, 420)
        spacing: TovanaTheme.space4
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "\u26A0"
            color: TovanaTheme.danger
            font.pixelSize: 64
        }
        Label {
            width: parent.width
            text: callState.errorMessage
            textFormat: Text.PlainText
            color: "white"
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        TvButton {
            objectName: "goBackButton"
            anchors.horizontalCenter: parent.horizontalCenter
            label: "Go Back"
            onPressed: callState.goBack()
        }
    }

    // ---- the call ----------------------------------------------------------
    // Built once the state has made the call's parts.
    Loader {
        id: callLoader
        anchors.fill: parent
        active: callState.started
        visible: !root.connecting && !root.failed
        sourceComponent: Component {
            Item {
                anchors.fill: parent

                Item {
                    id: mainContent
                    objectName: "mainContent"
                    anchors.fill: parent

                    readonly property CallLayoutState layout: callState.layout
                    // The self-view's frame on this screen while it shows in
                    // the picture-in-picture layout; empty otherwise. The
                    // corner controls keep clear of it.
                    readonly property rect selfViewRect: {
                        const r = selfViewController.frameRect
                        if (!selfViewController.attached || callState.layoutIndex !== 0 || layout.pipMinimized)
                            return Qt.rect(0, 0, 0, 0)
                        return Qt.rect(videoLayer.x + r.x, videoLayer.y + r.y, r.width, r.height)
                    }
                    function overlapsSelfView(x, y, w, h) {
                        const r = selfViewRect
                        return r.width > 0 && r.x < x + w && r.x + r.width > x && r.y < y + h && r.y + r.height > y
                    }

                    DraggablePiPController { id: selfViewController }
                    Connections {
                        target: mainContent.layout
                        function onPipMoveRequested(corner) { selfViewController.moveToCorner(corner) }
                        function onPipSizeToggleRequested() { selfViewController.toggleSize() }
                    }

                    // The video layer: what the photo captures, beneath every overlay.
                    Item {
                        id: videoLayer
                        objectName: "videoLayer"
                        x: 8
                        y: 60
                        width: parent.width - 16
                        height: parent.height - y - 8
                        clip: true
                        visible: !callState.isAudioCall

                        VideoLayoutSwitcher {
                            anchors.fill: parent
                            mode: callState.layoutIndex
                            layouts: [pipLayout, splitLayout, pinnedLayout, gridLayout]
                        }
                    }

                    // The own camera in a practice call's own tile: a spinner
                    // while it opens, the person's placeholder without one.
                    Component {
                        id: selfCamera
                        Rectangle {
                            objectName: "selfCameraPreview"
                            color: TovanaTheme.cameraPanel
                            readonly property int status: callState.cameraPreview ? callState.cameraPreview.status
                                                                                  : CallCameraPreview.Unavailable
                            TvVideoSurface {
                                id: selfOutput
                                anchors.fill: parent
                                visible: parent.status === CallCameraPreview.Ready
                                // The surface's sink can come after it is complete.
                                Component.onCompleted: if (callState.cameraPreview) callState.cameraPreview.attach(selfOutput)
                                onVideoSinkChanged: if (callState.cameraPreview) callState.cameraPreview.attach(selfOutput)
                            }
                            TvSpinner {
                                anchors.centerIn: parent
                                visible: parent.status === CallCameraPreview.Starting
                            }
                            Column {
                                anchors.centerIn: parent
                                visible: parent.status === CallCameraPreview.Unavailable
                                spacing: 8
                                Rectangle {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    width: 56
                                    height: 56
                                    radius: 28
                                    color: TovanaTheme.whiteAt(0.12)
                                    CallIcon {
                                        anchors.centerIn: parent
                                        width: 30
                                        height: 30
                                        name: "person"
                                        color: TovanaTheme.whiteAt(0.8)
                                    }
                                }
                                Text {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: callState.localUserName
                                    textFormat: Text.PlainText
                                    color: TovanaTheme.white
                                    font.pixelSize: TovanaTheme.fontSizeSm
                                }
                            }
                        }
                    }

                    Component {
                        id: pipLayout
                        PiPLayout {
                            participants: callState.participants
                            cameraPreview: callState.cameraPreview ? selfCamera : null
                            isRealMode: callState.isRealMode
                            isVideoEnabled: callState.isVideoEnabled
                            platform: callState.platform
                            isSwapped: mainContent.layout.swapped
                            pipCorner: mainContent.layout.pipCorner
                            isMinimized: mainContent.layout.pipMinimized
                            pipController: selfViewController
                            highlightedCorner: mainContent.layout.highlightedCorner
                            onDoubleTapMain: mainContent.layout.flipSwapped()
                            onLongPressMain: mainContent.layout.longPressLarge()
                            onMinimize: mainContent.layout.pipMinimized = true
                            onRestore: mainContent.layout.pipMinimized = false
                            onCornerChanged: corner => mainContent.layout.pipCorner = corner
                            onCornerTap: corner => mainContent.layout.cornerTap(corner)
                        }
                    }
                    Component {
                        id: splitLayout
                        SplitViewLayout {
                            participants: callState.participants
                            cameraPreview: callState.cameraPreview ? selfCamera : null
                            isRealMode: callState.isRealMode
                            isVideoEnabled: callState.isVideoEnabled
                            platform: callState.platform
                            isSwapped: mainContent.layout.swapped
                            onSwap: mainContent.layout.flipSwapped()
                            onTileLongPress: index => mainContent.layout.splitLongPress(index)
                        }
                    }
                    Component {
                        id: pinnedLayout
                        PinnedLayout {
                            participants: callState.participants
                            cameraPreview: callState.cameraPreview ? selfCamera : null
                            isRealMode: callState.isRealMode
                            isVideoEnabled: callState.isVideoEnabled
                            platform: callState.platform
                            isGroupRoom: callState.isGroupRoom
                            onShowGrid: mainContent.layout.showGrid()
                        }
                    }
                    Component {
                        id: gridLayout
                        GridLayout {
                            participants: callState.participants
                            cameraPreview: callState.cameraPreview ? selfCamera : null
                            isRealMode: callState.isRealMode
                            isVideoEnabled: callState.isVideoEnabled
                            platform: callState.platform
                            isGroupRoom: callState.isGroupRoom
                            onShowPinned: mainContent.layout.showPinned()
                        }
                    }

                    // An audio-only direct call is one audio view under the top bar.
                    Loader {
                        objectName: "audioCallView"
                        anchors.fill: parent
                        active: callState.isAudioCall
                        visible: active
                        sourceComponent: AudioCallOverlay {
                            id: audioView
                            partnerName: callState.partnerName.length > 0 ? callState.partnerName : "Unknown"
                            avatarUrl: root.partnerAvatar ? root.partnerAvatar : ""
                            isMicOn: callState.isMicEnabled
                            isSpeakerOn: callState.audioCall.isSpeakerOn
                            elapsedSeconds: callState.audioCall.elapsedSeconds
                            // The avatar breathes while the window is in front.
                            SequentialAnimation on pulseScale {
                                loops: Animation.Infinite
                                running: ActivityMonitor.windowActive
                                NumberAnimation { from: 0.95; to: 1.05; duration: 1200; easing.type: Easing.InOutQuad }
                                NumberAnimation { from: 1.05; to: 0.95; duration: 1200; easing.type: Easing.InOutQuad }
                            }
                            onToggleMute: {
                                Haptics.light()
                                callState.toggleMic()
                            }
                            onToggleSpeaker: {
                                Haptics.light()
                                callState.audioCall.toggleSpeaker()
                            }
                            onEnd: callState.endAudioCall()
                        }
                    }

                    // The photo's shared countdown, its flash and its notice,
                    // over the video layer (the photo is taken beneath them).
                    Rectangle {
                        objectName: "photoCountdownVeil"
                        anchors.fill: parent
                        visible: callState.photo !== null && callState.photo.isCountdownActive
                        color: TovanaTheme.blackAt(0.3)
                        Label {
                            objectName: "photoCountdownText"
                            anchors.centerIn: parent
                            text: callState.photo && callState.photo.countdownValue > 0
                                  ? callState.photo.countdownValue : ""
                            color: TovanaTheme.white
                            font.pixelSize: 160
                            font.bold: true
                        }
                    }
                    Rectangle {
                        objectName: "photoVeil"
                        anchors.fill: parent
                        color: TovanaTheme.white
                        visible: opacity > 0
                        opacity: callState.photo && callState.photo.isCapturing ? 1 : 0
                        Behavior on opacity {
                            enabled: callState.photo !== null && callState.photo.isCapturing
                            NumberAnimation { duration: 150 }
                        }
                    }
                    Rectangle {
                        objectName: "photoSavedChip"
                        visible: callState.photo !== null && callState.photo.showPhotoTaken
                        anchors.horizontalCenter: parent.horizontalCenter
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: 120
                        width: savedRow.implicitWidth + TovanaTheme.space4 * 2
                        height: savedRow.implicitHeight + TovanaTheme.space2_5 * 2
                        radius: height / 2
                        color: TovanaTheme.success
                        // Says where the copy went; a click opens that folder.
                        Column {
                            id: savedRow
                            anchors.centerIn: parent
                            spacing: TovanaTheme.space0_5
                            Label {
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: "Photo saved!"
                                color: TovanaTheme.white
                                font.pixelSize: TovanaTheme.fontSizeMd
                                font.bold: true
                            }
                            Label {
                                objectName: "photoSavedWhere"
                                anchors.horizontalCenter: parent.horizontalCenter
                                visible: text.length > 0
                                text: callState.photo && callState.photo.savedPhotoFolder.length > 0
                                      ? "In " + callState.photo.savedPhotoFolder + " \u00B7 click to open" : ""
                                textFormat: Text.PlainText
                                color: TovanaTheme.white
                                font.pixelSize: TovanaTheme.fontSizeSm
                            }
                        }
                        MouseArea {
                            anchors.fill: parent
                            enabled: callState.photo !== null && callState.photo.savedPhotoFolder.length > 0
                            cursorShape: Qt.PointingHandCursor
                            onClicked: callState.photo.openSavedPhotoFolder()
                        }
                    }
                    Connections {
                        target: callState.photo
                        function onCaptureRequested() {
                            videoLayer.grabToImage(function(result) { callState.photo.captureFinished(result.image) })
                        }
                    }

                    NetworkWarningBanner {
                        objectName: "networkBanner"
                        visible: callState.connectionQuality === 2 || callState.connectionQuality === 3
                        isPoor: callState.connectionQuality === 3
                        x: 16
                        y: 68
                        // Leaves the skip pill its corner.
                        width: parent.width - 32 - (skipButton.visible ? skipButton.width + 8 : 0)
                    }

                    VideoCallTopBar {
                        objectName: "topBar"
                        x: 0
                        y: 0
                        width: parent.width
                        height: 60
                        partnerName: callState.partnerName
                        isPartnerVerified: root.partnerIsVerified
                        isGroupRoom: callState.isGroupRoom
                        isBibleStudy: root.isBibleStudy
                        isTeamMode: root.isTeamMode
                        participants: callState.participants
                        connectionQuality: callState.connectionQuality
                        elapsedSeconds: callState.elapsedSeconds
                        developerActions: callState.debugMenu !== null
                        onElapsedLongPress: {
                            if (callState.debugMenu !== null)
                                debugSheet.open()
                        }
                    }

                    CallControls {
                        id: callControls
                        objectName: "callControls"
                        visible: !callState.isAudioCall
                        anchors.right: parent.right
                        anchors.rightMargin: 16
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: 16
                        backdrop: videoLayer
                        isMicEnabled: callState.isMicEnabled
                        isVideoEnabled: callState.isVideoEnabled
                        isExpanded: mainContent.layout.controlsVisible
                        onToggleMic: callState.toggleMic()
                        onToggleVideo: callState.toggleCamera()
                        onToggleExpanded: mainContent.layout.toggleControls()
                    }

                    AIAssistantButton {
                        objectName: "aiAssistantButton"
                        visible: callState.showsCallTools && !callState.isAudioCall
                        x: 16
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: 16
                        backdrop: videoLayer
                        isActive: callState.showAIAssistant
                        onTapped: callState.toggleAIAssistant()
                    }

                    UtilityBar {
                        objectName: "utilityBar"
                        // Above the panels, so the photo consent bubble is never under the chat.
                        z: 1
                        visible: callState.showsCallTools && !callState.isAudioCall
                        x: 88
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: 16
                        backdrop: videoLayer
                        isChatOpen: callState.chat.isChatOpen
                        isChatHistoryOpen: callState.chat.isHistoryOpen
                        isIcebreakerVisible: callState.icebreaker.isVisible
                        isOptionsOpen: callState.reportBlock.isModalOpen
                        unreadCount: callState.chat.unreadCount
                        photoButton: Component { PhotoButton { feature: callState.photo; askerName: callState.partnerName } }
                        onChatTap: {
                            Haptics.light()
                            callState.chat.isChatOpen = !callState.chat.isChatOpen
                            if (callState.chat.isChatOpen)
                                callState.chat.unreadCount = 0
                        }
                        onChatLongPress: {
                            Haptics.medium()
                            callState.chat.unreadCount = 0
                            callState.chat.isHistoryOpen = true
                        }
                        onIcebreakerTap: callState.icebreaker.toggleCards()
                        onOptionsTap: callState.reportBlock.showUtilityModal()
                    }

                    FloatingReactionsOverlay {
                        objectName: "floatingReactions"
                        anchors.fill: parent
                        visible: callState.showsCallTools && !callState.isAudioCall
                        reactions: callState.floatingReactions
                    }

                    StandaloneReactionButton {
                        objectName: "endCapsule"
                        visible: callState.showsCallTools && !callState.isAudioCall
                        isExtended: callState.extension.wasExtended
                        anchors.right: parent.right
                        // Above the controls; on a screen too short for that
                        // beneath the self-view, beside them at the bottom.
                        readonly property real stackedY: parent.height - height
                                                         - (mainContent.layout.controlsVisible ? 272 : 88)
                        readonly property bool beside: mainContent.overlapsSelfView(parent.width - width - 16, stackedY,
                                                                                    width, height)
                                                       || stackedY < 68
                        anchors.rightMargin: beside ? 16 + callControls.width + 8 : 16
                        y: beside ? parent.height - height - 16 : stackedY
                        backdrop: videoLayer
                        onHeartTap: callState.showExtensionModal()
                        onEndTap: callState.handleEndCall()
                        onEndLongPress: callState.handleEndCall(true)
                    }

                    // A direct call has none of a match's tools: only its end.
                    CallControlButton {
                        objectName: "directCallEndButton"
                        visible: callState.isDMCall && !callState.isAudioCall
                        anchors.right: callControls.left
                        anchors.rightMargin: 8
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: 20
                        icon: "call_end"
                        activeColor: TovanaTheme.danger
                        toolTip: "End call (Esc)"
                        onTapped: callState.handleEndCall()
                    }

                    SkipButton {
                        id: skipButton
                        objectName: "skipButton"
                        visible: callState.canSkip
                        // At the top right, beside the self-view when that sits there.
                        readonly property real rightX: parent.width - width - 16
                        x: mainContent.overlapsSelfView(rightX, y, width, height)
                           ? mainContent.selfViewRect.x - width - 8 : rightX
                        y: 68
                        backdrop: videoLayer
                        onTapped: callState.skip()
                    }

                    IcebreakerOverlay {
                        objectName: "icebreakerOverlay"
                        feature: callState.icebreaker
                        visible: callState.icebreaker.isVisible
                        anchors.horizontalCenter: parent.horizontalCenter
                        anchors.top: parent.top
                        anchors.topMargin: 72
                    }

                    // The coach's tip, the captions and the chat panel stack above
                    // the bottom bar, clear of the end capsule on the right.
                    Column {
                        objectName: "panelColumn"
                        anchors.left: parent.left
                        anchors.bottom: parent.bottom
                        anchors.leftMargin: 16
                        anchors.bottomMargin: 88
                        width: Math.min(parent.width - 16 - 88, 560)
                        spacing: 10
                        visible: callState.showsCallTools && !callState.isAudioCall

                        AIAssistantOverlay {
                            width: parent.width
                            visible: callState.showAIAssistant
                            tipType: callState.coach.tipType
                            tipText: callState.coach.tipText
                            isListening: callState.coach.isListening
                            hearsNothing: callState.coach.hearsNothing
                        }
                        CaptionsOverlay {
                            objectName: "captionsOverlay"
                            width: parent.width
                            visible: callState.showCaptions
                        }
                        MessagesOverlay {
                            objectName: "messagesOverlay"
                            width: parent.width
                            feature: callState.chat
                            onShowHistory: callState.chat.isHistoryOpen = true
                            visible: callState.chat.isChatOpen
                        }
                    }

                    ReconnectingOverlay {
                        objectName: "reconnectingOverlay"
                        anchors.fill: parent
                        z: 2
                        visible: callState.isReconnecting
                        reconnectSeconds: callState.reconnectSeconds
                        onEndCall: callState.endDisconnected()
                    }
                }

                Popup {
                    id: reportBlockPopup
                    objectName: "reportBlockPopup"
                    parent: Overlay.overlay
                    anchors.centerIn: parent
                    modal: true
                    padding: 0
                    visible: callState.reportBlock.isModalOpen
                    closePolicy: Popup.CloseOnEscape
                    focus: true
                    onClosed: callState.reportBlock.closeUtilityModal()
                    background: null
                    // Taller than the window, the sheet scrolls.
                    height: Math.min(implicitHeight, parent ? parent.height - 2 * TovanaTheme.space4 : implicitHeight)
                    contentItem: Flickable {
                        id: reportBlockScroll
                        objectName: "reportBlockScroll"
                        implicitWidth: reportBlockSheet.implicitWidth
                        implicitHeight: reportBlockSheet.implicitHeight
                        contentWidth: width
                        contentHeight: reportBlockSheet.implicitHeight
                        clip: true
                        boundsBehavior: Flickable.StopAtBounds
                        ScrollBar.vertical: ScrollBar {}
                        ReportBlockSheet {
                            id: reportBlockSheet
                            width: reportBlockScroll.width
                            height: implicitHeight
                            focus: true
                            feature: callState.reportBlock
                            offersReactions: true
                            onReactionsRequested: {
                                reportBlockSheet.close()
                                reactionsPicker.open()
                            }
                        }
                    }
                }

                BaseDialog {
                    id: endDialog
                    objectName: "endCallDialog"
                    visible: callState.isEndDialogShowing
                    title: "End Round?"
                    message: "Round with " + callState.endDialogPartnerName
                    content: Component {
                        // The call's own clock, as the top bar shows it.
                        Label {
                            objectName: "endCallClock"
                            horizontalAlignment: Text.AlignHCenter
                            text: "\u23F1 " + callState.elapsedText
                            color: TovanaTheme.ink
                        }
                    }
                    actions: [
                        DialogAction { label: "Next Match"; icon: "arrow_forward_ios"; isPrimary: true; isDestructive: true
                            onPressed: endDialog.done("nextMatch") },
                        DialogAction { label: "Stay"; onPressed: endDialog.done("stay") },
                        DialogAction { label: "Exit to Home"; isText: true; onPressed: endDialog.done("exitHome") }
                    ]
                    onFinished: function(result) {
                        callState.answerEndDialog(result ? result : "")
                        root.forceActiveFocus()
                    }
                }

                BaseDialog {
                    id: partnerLeftDialog
                    objectName: "partnerLeftDialog"
                    visible: callState.isPartnerLeftDialogShowing
                    title: callState.partnerLeftTitle
                    message: "Don't worry, there are more people to meet!"
                    actions: [
                        DialogAction { label: "Find someone new"; isPrimary: true; onPressed: partnerLeftDialog.done("new") },
                        DialogAction { label: "Go home"; onPressed: partnerLeftDialog.done("home") }
                    ]
                    onFinished: function(result) {
                        if (result === "new")
                            callState.partnerLeftFindSomeoneNew()
                        else
                            callState.partnerLeftGoHome()
                    }
                }

                BaseDialog {
                    id: partnerDisconnectedDialog
                    objectName: "partnerDisconnectedDialog"
                    visible: callState.isPartnerDisconnectedDialogShowing
                    title: callState.partnerDisconnectedTitle
                    message: "Waiting for them to reconnect..."
                    actions: [
                        DialogAction { label: "Keep waiting"; isPrimary: true; onPressed: partnerDisconnectedDialog.done("wait") },
                        DialogAction { label: "End call"; onPressed: partnerDisconnectedDialog.done("end") }
                    ]
                    onFinished: function(result) {
                        if (result === "end")
                            callState.endAfterPartnerDisconnected()
                        else
                            callState.keepWaitingForPartner()
                    }
                }

                Popup {
                    id: extensionPopup
                    objectName: "extensionPopup"
                    parent: Overlay.overlay
                    focus: true
                    anchors.centerIn: parent
                    modal: true
                    padding: 0
                    background: null
                    // Taller than the window, the sheet scrolls.
                    height: Math.min(implicitHeight, parent ? parent.height - 2 * TovanaTheme.space4 : implicitHeight)
                    contentItem: Flickable {
                        id: extensionScroll
                        objectName: "extensionScroll"
                        implicitWidth: extensionModal.implicitWidth
                        implicitHeight: extensionModal.implicitHeight
                        contentWidth: width
                        contentHeight: extensionModal.implicitHeight
                        clip: true
                        boundsBehavior: Flickable.StopAtBounds
                        ScrollBar.vertical: ScrollBar {}
                        ExtensionModal { id: extensionModal; width: extensionScroll.width; height: implicitHeight }
                    }
                    Connections {
                        target: extensionModal.controller
                        function onIsOpenChanged() {
                            if (!extensionModal.controller.isOpen)
                                extensionPopup.close()
                        }
                        function onExtendChosen() {
                            callState.keepTalkingChosen()
                        }
                    }
                }
                Connections {
                    target: callState
                    function onExtensionModalRequested(isPrivateRoom) {
                        extensionPopup.open()
                        extensionModal.controller.open(0, false, isPrivateRoom)
                    }
                }

                ChatHistorySheet {
                    id: chatHistorySheet
                    objectName: "chatHistorySheet"
                    feature: callState.chat
                }
                Connections {
                    target: callState.chat
                    function onIsHistoryOpenChanged() {
                        if (callState.chat.isHistoryOpen)
                            chatHistorySheet.open()
                        else
                            chatHistorySheet.close()
                    }
                }

                ConversationHistorySheet {
                    id: conversationSheet
                    objectName: "conversationHistorySheet"
                    lines: callState.conversation.lines
                }

                ReactionsPicker {
                    id: reactionsPicker
                    objectName: "reactionsPicker"
                    parent: Overlay.overlay
                    focus: true
                    onReactionSelected: emoji => callState.sendReaction(emoji)
                }

                Connections {
                    target: callState
                    function onPanelRequested(panel) {
                        if (panel === "reactionsPicker")
                            reactionsPicker.open()
                        else if (panel === "conversationHistory")
                            conversationSheet.open()
                    }
                }

                // While a sheet or dialog stands over the call, keys are its.
                Binding {
                    target: callState
                    property: "overlayOpen"
                    value: reactionsPicker.visible || chatHistorySheet.visible || conversationSheet.visible
                           || reportBlockPopup.visible || extensionPopup.visible || debugSheet.visible
                           || partnerLeftDialog.visible || partnerDisconnectedDialog.visible
                }

                // The developer sheet: every button closes it, then acts.
                Popup {
                    id: debugSheet
                    objectName: "debugSheet"
                    parent: Overlay.overlay
                    focus: true
                    x: parent ? (parent.width - width) / 2 : 0
                    y: parent ? parent.height * 0.3 : 0
                    width: parent ? Math.min(parent.width, 520) : 520
                    height: parent ? parent.height * 0.7 : 560
                    modal: true
                    padding: TovanaTheme.space4
                    background: Rectangle { color: "white"; radius: TovanaTheme.radius5 }
                    readonly property var entries: [
                        ["Timer:", "Set timer to 5 sec", "timer5s"], ["", "Set timer to 30 sec", "timer30s"],
                        ["", "Set timer to 5 min", "timer5min"],
                        ["Extension Modal (Arcade):", "Show Extension Modal", "extensionModal"],
                        ["", "Trigger Time's Up", "timesUp"],
                        ["Partner Events:", "Partner disconnected", "partnerDisconnected"],
                        ["", "Partner left call", "partnerLeft"],
                        ["", "Partner extends (triggers modal close)", "partnerExtends"],
                        ["Connection:", "Simulate my disconnect", "disconnect"], ["", "Restore connection", "restore"],
                        ["", "Set connection: Excellent", "qualityExcellent"],
                        ["", "Set connection: Fair (warning)", "qualityFair"],
                        ["", "Set connection: Poor (warning)", "qualityPoor"],
                        ["Controls:", "Toggle my mic", "toggleMyMic"], ["", "Toggle my video", "toggleMyVideo"],
                        ["Partner State:", "Toggle partner mic", "togglePartnerMic"],
                        ["", "Toggle partner video", "togglePartnerVideo"],
                        ["Modals:", "End Call Modal", "endCallModal"], ["", "Options Modal", "optionsModal"],
                        ["", "Reactions Picker", "reactionsPicker"],
                        ["Features:", "Toggle captions", "toggleCaptions"], ["", "Toggle AI assistant", "toggleAIAssistant"],
                        ["", "Toggle in-call messages", "toggleMessages"],
                        ["", "Conversation history", "conversationHistory"],
                        ["Layout & Participants:", "Layout: PiP (1:1)", "layoutPip"], ["", "Layout: Grid (group)", "layoutGrid"],
                        ["", "Layout: Split view", "layoutSplit"], ["", "Add participant", "addParticipant"],
                        ["", "Remove participant", "removeParticipant"]
                    ]
                    ColumnLayout {
                        anchors.fill: parent
                        RowLayout {
                            Layout.fillWidth: true
                            Label { text: "\uD83D\uDEE0 Debug Menu"; font.bold: true; font.pixelSize: TovanaTheme.fontSizeLg; color: TovanaTheme.ink }
                            Item { Layout.fillWidth: true }
                            RoundButton { text: "\u2715"; onClicked: debugSheet.close() }
                        }
                        ListView {
                            objectName: "debugList"
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            clip: true
                            boundsBehavior: Flickable.StopAtBounds
                            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
                            model: debugSheet.entries
                            delegate: Column {
                                id: entry
                                required property var modelData
                                width: ListView.view.width
                                Label {
                                    visible: entry.modelData[0].length > 0
                                    text: entry.modelData[0]
                                    font.bold: true
                                    color: TovanaTheme.ink
                                    topPadding: TovanaTheme.space2
                                }
                                Button {
                                    width: parent.width
                                    text: entry.modelData[1]
                                    onClicked: {
                                        debugSheet.close()
                                        callState.debugMenu.run(entry.modelData[2])
                                    }
                                }
                            }
                            footer: Label {
                                text: callState.debugMenu ? callState.debugMenu.summary : ""
                                color: "grey"
                                font.pixelSize: TovanaTheme.fontSize2xs
                                topPadding: TovanaTheme.space2
                            }
                        }
                    }
                }
            }
        }
    }
}
