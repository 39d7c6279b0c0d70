import QtQuick
import QtQuick.Controls
import Tovana.App
import Tovana.Design
import Tovana.Foundation

// The desktop's incoming-call panel, over everything in the root window
// while someone calls: the caller's name and picture, Decline and Accept.
// Escape declines. It asks nothing of the page below, which stays usable.
Popup {
    id: root
    objectName: "incomingCallPanel"

    readonly property alias state: panelState

    IncomingCallPanelState {
        id: panelState
        services: AppServices
    }

    // Opens and closes with the ringing; a binding on `visible` would be
    // broken by the first Escape.
    readonly property bool ringing: panelState.ringing
    onRingingChanged: ringing ? open() : close()
    Component.onCompleted: if (ringing) open()

    modal: false
    focus: true
    closePolicy: Popup.CloseOnEscape
    // Only Escape closes it without an answer: that declines.
    onClosed: if (panelState.ringing) panelState.decline()

    // Below the home's tab bar, which stays in reach while it rings.
    x: Math.round((parent.width - width) / 2)
    y: TovanaTheme.homeHeaderHeight + TovanaTheme.space2
    width: Math.min(parent.width - 2 * TovanaTheme.space4, 420)
    padding: TovanaTheme.space4

    // Opaque: the page's own titles must not show through the caller's.
    background: Rectangle {
        objectName: "panelBackground"
        radius: TovanaTheme.radius4
        color: TovanaTheme.modalBg
        border.width: 1
        border.color: TovanaTheme.cardBorder
    }

    contentItem: Column {
        spacing: TovanaTheme.space4

        Row {
            width: parent.width
            spacing: TovanaTheme.space3

            Rectangle {
                id: avatar
                objectName: "callerAvatar"
                width: 56
                height: 56
                radius: width / 2
                color: TovanaTheme.avatarFallbackBg
                clip: true
                Image {
                    id: picture
                    anchors.fill: parent
                    visible: status === Image.Ready
                    source: panelState.callerAvatar
                    sourceSize: Qt.size(112, 112) // qmllint disable type
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                }
                Label {
                    anchors.centerIn: parent
                    visible: picture.status !== Image.Ready
                    text: panelState.initial
                    textFormat: Text.PlainText
                    color: TovanaTheme.textPrimary
                    font.pixelSize: TovanaTheme.fontSize2xl
                    font.weight: Font.DemiBold
                }
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - avatar.width - parent.spacing
                spacing: TovanaTheme.space1
                Label {
                    objectName: "callerName"
                    width: parent.width
                    text: panelState.callerName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: TovanaTheme.textPrimary
                    font.pixelSize: TovanaTheme.fontSizeXl
                    font.weight: Font.DemiBold
                }
                Label {
                    objectName: "callTitle"
                    width: parent.width
                    text: panelState.title
                    color: TovanaTheme.textSecondary
                    font.pixelSize: TovanaTheme.fontSizeMd
                }
            }
        }

        Row {
            anchors.right: parent.right
            spacing: TovanaTheme.space3
            TvButton {
                objectName: "declineButton"
                label: "Decline"
                variant: TvButton.Danger
                width: 140
                onPressed: panelState.decline()
            }
            TvButton {
                objectName: "acceptButton"
                label: "Accept"
                width: 140
                onPressed: panelState.accept()
            }
        }
    }
}
