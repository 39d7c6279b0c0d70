import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovana.Foundation
import Tovana.Design
import Tovana.Call
import Tovana.InCall
import Tovana.Parties

// A community group's call: joining, the people in one of two layouts, the
// round's time, the controls, the offer to keep talking when time is up.
Item {
    id: root

    property string roomId
    property string token
    readonly property alias callState: callState

    implicitWidth: 800
    implicitHeight: 600

    GroupRoomScreenState {
        id: callState
        services: AppServices
        roomId: root.roomId
        token: root.token
        extensionSheet: extensionModal.controller
        onExtensionSheetRequested: extensionPopup.open()
        onEndConfirmationRequested: endDialog.show()
        onNotice: text => TvSnackBar.success(text)
    }

    function qualityColor() {
        switch (callState.quality) {
        case "excellent": return TovanaTheme.success
        case "fair": return TovanaTheme.warning
        case "poor": return TovanaTheme.voicePink
        }
        return TovanaTheme.danger
    }

    // Joining.
    Rectangle {
        objectName: "loadingView"
        anchors.fill: parent
        visible: callState.isLoading && callState.errorMessage.length === 0
        color: TovanaTheme.brand
        Column {
            anchors.centerIn: parent
            spacing: TovanaTheme.space4
            TvSpinner {
                anchors.horizontalCenter: parent.horizontalCenter
                diameter: 36
                strokeWidth: 3
                color: TovanaTheme.white
            }
            Text {
                text: "Joining video chat..."
                color: TovanaTheme.white
                font.pixelSize: TovanaTheme.fontSizeXl
            }
        }
    }

    // Joining failed.
    Rectangle {
        objectName: "errorView"
        anchors.fill: parent
        visible: callState.errorMessage.length > 0
        color: TovanaTheme.brand
        ColumnLayout {
            anchors.centerIn: parent
            width: Math.min(parent.width - 2 * TovanaTheme.space6, 480)
            spacing: TovanaTheme.space4
            TvIcon {
                Layout.alignment: Qt.AlignHCenter
                name: "error_outline"
                size: 64
                width: 64
                height: 64
                color: TovanaTheme.white
            }
            Text {
                objectName: "errorText"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: callState.errorMessage
                textFormat: Text.PlainText
                color: TovanaTheme.white
                font.pixelSize: TovanaTheme.fontSizeXl
            }
            TvButton {
                objectName: "goBackButton"
                Layout.alignment: Qt.AlignHCenter
                variant: TvButton.Outline
                label: "Go Back"
                onPressed: callState.goBack()
            }
        }
    }

    // The call.
    Rectangle {
        objectName: "callView"
        anchors.fill: parent
        visible: !callState.isLoading && callState.errorMessage.length === 0
        color: TovanaTheme.black

        Item {
            id: videoArea
            anchors.fill: parent

            Column {
                objectName: "notConnected"
                anchors.centerIn: parent
                visible: !callState.isConnected
                spacing: TovanaTheme.space3
                CallIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 100
                    height: 100
                    name: "videocam_off"
                    color: TovanaTheme.whiteAt(0.54)
                }
                Text {
                    text: "Not connected"
                    color: TovanaTheme.whiteAt(0.54)
                    font.pixelSize: TovanaTheme.fontSizeXl
                }
            }

            VideoLayoutManager {
                id: layout
                objectName: "layoutManager"
                // The cells keep clear of the top bar and the controls; one
                // person in focus fills the whole area.
                anchors.fill: parent
                anchors.topMargin: layout.oneOnOne ? 0 : topBar.height + 2 * TovanaTheme.space3
                anchors.bottomMargin: layout.oneOnOne ? 0 : controls.height
                visible: callState.isConnected
                platform: callState.platform
                cells: callState.cells
                participantCount: callState.participantCount
                selfWidth: callState.selfViewWidth(root.width)
            }

            Rectangle {
                objectName: "remoteBadge"
                visible: callState.isConnected && callState.cells.length > 0
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.topMargin: topBar.height + TovanaTheme.space4
                anchors.rightMargin: TovanaTheme.space4
                width: badgeRow.implicitWidth + TovanaTheme.space4
                height: 28
                radius: 14
                color: TovanaTheme.blackAt(0.6)
                Row {
                    id: badgeRow
                    anchors.centerIn: parent
                    spacing: TovanaTheme.space1
                    CallIcon { width: 16; height: 16; name: "person"; color: TovanaTheme.white }
                    Text {
                        objectName: "remoteCount"
                        text: callState.cells.length
                        color: TovanaTheme.white
                        font.pixelSize: TovanaTheme.fontSizeMd
                        font.bold: true
                    }
                }
            }
        }

        // Title, the first person's marks and the time left.
        RowLayout {
            id: topBar
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.leftMargin: TovanaTheme.space4
            anchors.rightMargin: TovanaTheme.space4
            anchors.topMargin: TovanaTheme.space3
            spacing: TovanaTheme.space2

            Text {
                objectName: "title"
                Layout.fillWidth: true
                text: callState.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: TovanaTheme.white
                font.pixelSize: TovanaTheme.fontSizeXl
                font.weight: Font.DemiBold
                style: Text.Raised
                styleColor: TovanaTheme.blackAt(0.6)
            }
            Repeater {
                model: callState.cells.length > 0
                       ? [callState.cells[0].muted ? "mic_off" : "", callState.cells[0].videoOn ? "" : "videocam_off"]
                       : []
                delegate: Rectangle {
                    required property string modelData
                    visible: modelData.length > 0
                    width: 24
                    height: 24
                    radius: TovanaTheme.radius1_5
                    color: TovanaTheme.alpha(TovanaTheme.danger, 0.8)
                    CallIcon { anchors.centerIn: parent; width: 16; height: 16; name: parent.modelData; color: TovanaTheme.white }
                }
            }
            Item { Layout.fillWidth: true; Layout.preferredWidth: 0 }

            // The time pill; in a developer build a tap brings the end to
            // five seconds and a long press opens the debug sheet.
            Rectangle {
                objectName: "timerPill"
                implicitWidth: pillRow.implicitWidth + TovanaTheme.space4
                implicitHeight: 32
                radius: TovanaTheme.radius5
                color: TovanaTheme.white
                Row {
                    id: pillRow
                    anchors.centerIn: parent
                    spacing: TovanaTheme.space2
                    Item {
                        width: 8
                        height: 8
                        anchors.verticalCenter: parent.verticalCenter
                        TvSpinner {
                            anchors.centerIn: parent
                            visible: callState.isReconnecting
                            diameter: 10
                            strokeWidth: 2
                            color: TovanaTheme.warning
                        }
                        Rectangle {
                            objectName: "connectionDot"
                            anchors.fill: parent
                            visible: !callState.isReconnecting
                            radius: 4
                            color: root.qualityColor()
                        }
                    }
                    Text {
                        objectName: "timeText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: callState.timeText
                        color: callState.isUnlimited ? TovanaTheme.success : TovanaTheme.black
                        font.pixelSize: TovanaTheme.fontSizeMd
                        font.weight: Font.DemiBold
                    }
                    CallIcon {
                        visible: callState.hasExtended
                        anchors.verticalCenter: parent.verticalCenter
                        width: 14
                        height: 14
                        name: "heart"
                        color: TovanaTheme.brand
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: callState.developerTools
                    onClicked: callState.setRemainingToFiveSeconds()
                    onPressAndHold: debugSheet.open()
                }
            }
        }

        // The controls.
        Rectangle {
            id: controls
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: controlRow.implicitHeight + 2 * TovanaTheme.space4
            gradient: Gradient {
                GradientStop { position: 0; color: "transparent" }
                GradientStop { position: 1; color: TovanaTheme.blackAt(0.8) }
            }
            RowLayout {
                id: controlRow
                anchors.centerIn: parent
                width: Math.min(parent.width - 2 * TovanaTheme.space6, 480)
                GroupRoomButton {
                    objectName: "heartButton"
                    visible: callState.heartsEnabled
                    Layout.fillWidth: true
                    icon: callState.isSendingHeart || callState.hasExtended ? "heart" : "heart_outline"
                    iconColor: callState.isSendingHeart || callState.hasExtended ? TovanaTheme.white : TovanaTheme.voicePink
                    label: callState.hasExtended ? "Interested" : "Heart"
                    fill: callState.isSendingHeart ? TovanaTheme.voicePink
                          : callState.hasExtended ? TovanaTheme.success : TovanaTheme.whiteAt(0.9)
                    onTapped: callState.heartTap()
                    onHeld: callState.showExtensionModal()
                }
                GroupRoomButton {
                    objectName: "micButton"
                    Layout.fillWidth: true
                    icon: callState.isMicOn ? "mic" : "mic_off"
                    label: "Mic"
                    fill: TovanaTheme.whiteAt(callState.isMicOn ? 0.9 : 0.3)
                    onTapped: callState.toggleAudio()
                }
                GroupRoomButton {
                    objectName: "cameraButton"
                    Layout.fillWidth: true
                    icon: callState.isVideoOn ? "videocam" : "videocam_off"
                    label: "Camera"
                    fill: TovanaTheme.whiteAt(callState.isVideoOn ? 0.9 : 0.3)
                    onTapped: callState.toggleVideo()
                }
                GroupRoomButton {
                    objectName: "endButton"
                    Layout.fillWidth: true
                    icon: "call_end"
                    iconColor: TovanaTheme.white
                    label: "End"
                    fill: TovanaTheme.danger
                    onTapped: callState.endCall()
                }
            }
        }
    }

    // A group's room has no next match: its way out is leaving.
    BaseDialog {
        id: endDialog
        objectName: "endDialog"
        dismissible: true
        title: "Leave the Room?"
        message: "Are you sure you want to leave " + callState.title + "?"
        actions: [
            DialogAction { label: "Stay"; isText: true; onPressed: endDialog.done(false) },
            DialogAction { label: "Leave"; isPrimary: true; isDestructive: true; onPressed: endDialog.done(true) }
        ]
        onFinished: result => {
            if (result === true)
                callState.leave()
        }
    }

    Popup {
        id: extensionPopup
        objectName: "extensionPopup"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        focus: true
        closePolicy: Popup.NoAutoClose
        padding: 0
        background: null
        height: Math.min(implicitHeight, parent ? parent.height - 2 * TovanaTheme.space4 : implicitHeight)
        contentItem: Flickable {
            id: extensionScroll
            implicitWidth: extensionModal.implicitWidth
            implicitHeight: extensionModal.implicitHeight
            contentWidth: width
            contentHeight: extensionModal.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ExtensionModal { id: extensionModal; width: extensionScroll.width; height: implicitHeight }
        }
        Connections {
            target: extensionModal.controller
            function onIsOpenChanged() {
                if (!extensionModal.controller.isOpen)
                    extensionPopup.close()
            }
        }
    }

    GroupRoomDebugSheet {
        id: debugSheet
        callState: callState
    }
}
