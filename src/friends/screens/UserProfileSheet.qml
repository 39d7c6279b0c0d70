import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovana.Foundation
import Tovana.Design
import Tovana.Messages
import Tovana.Friends

// The sheet of a person found by handle, rising from the bottom: who they
// are, whether you are friends or a request is pending, and a friend
// request from here. Each opening starts a fresh check.
Popup {
    id: sheet

    // "userId", "handle", "displayName", "profilePicture".
    property var person: ({})

    parent: Overlay.overlay
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? parent.height - height : 0
    width: parent ? Math.min(parent.width, TovanaTheme.formColumnWidth + 2 * TovanaTheme.space6) : 480
    height: parent ? Math.max(360, Math.round(parent.height * 0.45)) : 360
    modal: true
    // It takes the keyboard while open, so Escape closes it and not the page.
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    Overlay.modal: Rectangle { color: TovanaTheme.blackAt(0.5) }
    background: Rectangle {
        color: TovanaTheme.modalBg
        radius: TovanaTheme.radius6
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.radius
            color: parent.color
        }
    }

    contentItem: Loader {
        id: body
        active: sheet.opened || sheet.visible
        sourceComponent: Item {
            UserProfileSheetController {
                id: sheetController
                services: AppServices
                userId: sheet.person.userId || ""
                handle: sheet.person.handle || ""
                displayName: sheet.person.displayName || ""
                profilePicture: sheet.person.profilePicture || ""
                onCloseRequested: sheet.close()
            }

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: TovanaTheme.space6
                anchors.topMargin: TovanaTheme.space3
                spacing: TovanaTheme.space2

                Rectangle {
                    Layout.alignment: Qt.AlignHCenter
                    width: 40
                    height: 4
                    radius: 2
                    color: TovanaTheme.divider
                }
                DmAvatar {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: TovanaTheme.space2
                    Layout.preferredWidth: 88
                    Layout.preferredHeight: 88
                    source: sheetController.profilePicture
                    name: sheetController.initial
                }
                TvText {
                    objectName: "displayName"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    role: "pageHeading"
                    color: TovanaTheme.textPrimary
                    text: sheetController.displayName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                }
                TvText {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    role: "listSubtitle"
                    color: TovanaTheme.textSecondary
                    text: "@" + sheetController.handle
                    textFormat: Text.PlainText
                }
                TvText {
                    objectName: "addHint"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    visible: !sheetController.checking && !sheetController.isFriend && !sheetController.hasPendingRequest
                    role: "bodySmall"
                    color: TovanaTheme.textSecondary
                    text: "Add them to your contacts to chat\nand video call anytime."
                }
                Item { Layout.fillHeight: true }
                TvText {
                    objectName: "errorText"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    visible: sheetController.errorMessage.length > 0
                    role: "bodySmall"
                    color: TovanaTheme.danger
                    text: sheetController.errorMessage
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                }

                // The action area.
                TvSpinner {
                    Layout.alignment: Qt.AlignHCenter
                    visible: sheetController.checking
                    diameter: 24
                }
                RowLayout {
                    objectName: "alreadyFriends"
                    Layout.alignment: Qt.AlignHCenter
                    visible: !sheetController.checking && sheetController.isFriend
                    TvIcon {
                        name: "check_circle"
                        size: 20
                        width: 20
                        height: 20
                        color: TovanaTheme.success
                    }
                    TvText {
                        role: "label"
                        color: TovanaTheme.success
                        text: "Already Friends"
                    }
                }
                TvButton {
                    objectName: "sendMessageButton"
                    Layout.fillWidth: true
                    visible: !sheetController.checking && sheetController.isFriend
                    label: "Send Message"
                    onPressed: sheetController.sendMessage()
                }
                TvButton {
                    objectName: "sendRequestButton"
                    Layout.fillWidth: true
                    visible: !sheetController.checking && !sheetController.isFriend && !sheetController.hasPendingRequest
                    enabled: !sheetController.sending && !sheetController.requestSent
                    isLoading: sheetController.sending
                    label: sheetController.requestSent ? "✓ Request Sent" : "Send Friend Request"
                    onPressed: sheetController.sendRequest()
                }
                RowLayout {
                    objectName: "requestPending"
                    Layout.alignment: Qt.AlignHCenter
                    visible: !sheetController.checking && !sheetController.isFriend && sheetController.hasPendingRequest
                    TvIcon {
                        name: "schedule"
                        size: 20
                        width: 20
                        height: 20
                        color: TovanaTheme.warning
                    }
                    TvText {
                        role: "label"
                        color: TovanaTheme.warning
                        text: "Friend Request Pending"
                    }
                }
            }
        }
    }
}
