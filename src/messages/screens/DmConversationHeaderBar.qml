import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovana.Design
import Tovana.InCall
import Tovana.Messages

// The conversation's header: back, who it is with (a tap opens their
// profile), the call buttons and the overflow menu with its confirmations
// and the report dialog. The header object decides what is offered.
Rectangle {
    id: root

    required property DmConversationHeader header

    signal back()

    implicitWidth: 400
    implicitHeight: 64
    // The bar is the brand's colour in both palettes: its words and glyphs are white.
    color: TovanaTheme.headerBg

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: TovanaTheme.space2
        anchors.rightMargin: TovanaTheme.space2
        spacing: TovanaTheme.space2

        AppIconButton {
            objectName: "backButton"
            icon: "arrow_back"
            color: TovanaTheme.white
            toolTip: "Back"
            onPressed: root.back()
        }

        Item {
            id: identity
            objectName: "identityBlock"
            Layout.fillWidth: true
            Layout.fillHeight: true

            RowLayout {
                anchors.fill: parent
                spacing: TovanaTheme.space3

                DmAvatar {
                    objectName: "headerAvatar"
                    Layout.preferredWidth: 40
                    Layout.preferredHeight: 40
                    source: root.header.isGroup ? "" : root.header.avatarUrl
                    name: root.header.name
                    isGroup: root.header.isGroup
                    bordered: true
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    Label {
                        objectName: "headerName"
                        Layout.fillWidth: true
                        text: root.header.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: TovanaTheme.white
                        font.pixelSize: TovanaTheme.fontSizeLg
                        font.weight: Font.DemiBold
                    }
                    Label {
                        objectName: "headerMembers"
                        visible: root.header.isGroup
                        text: root.header.memberCountText
                        textFormat: Text.PlainText
                        color: TovanaTheme.onBrandMuted
                        font.pixelSize: TovanaTheme.fontSizeXs
                    }
                }
            }

            MouseArea {
                anchors.fill: parent
                enabled: root.header.profileEnabled
                cursorShape: root.header.profileEnabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                onClicked: root.header.viewProfile()
            }
        }

        AppIconButton {
            objectName: "audioCallButton"
            visible: root.header.callsVisible
            icon: "call"
            color: TovanaTheme.white
            toolTip: "Audio call"
            onPressed: root.header.startCall(false)
        }
        AppIconButton {
            objectName: "videoCallButton"
            visible: root.header.callsVisible
            icon: "videocam"
            color: TovanaTheme.white
            toolTip: "Video call"
            onPressed: root.header.startCall(true)
        }
        AppIconButton {
            id: menuButton
            objectName: "menuButton"
            icon: "more_vert"
            color: TovanaTheme.white
            toolTip: "More options"
            onPressed: menu.popup(menuButton, 0, menuButton.height)
        }
    }

    Menu {
        id: menu
        objectName: "headerMenu"
        background: Rectangle {
            implicitWidth: 240
            radius: TovanaTheme.radius3
            color: TovanaTheme.cardBg
            border.color: TovanaTheme.cardBorder
        }

        Instantiator {
            model: root.header.menuRows
            delegate: MenuItem {
                id: entry
                required property var modelData
                objectName: "menu_" + modelData.value
                enabled: modelData.enabled
                implicitHeight: 48
                text: modelData.label
                onTriggered: root.header.activate(modelData.value)
                contentItem: Item {
                    Rectangle {
                        visible: entry.modelData.divider
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.top: parent.top
                        anchors.topMargin: -TovanaTheme.space1
                        height: 1
                        color: TovanaTheme.divider
                    }
                    TvIcon {
                        id: rowIcon
                        anchors.verticalCenter: parent.verticalCenter
                        name: entry.modelData.icon
                        size: 20
                        width: 20
                        height: 20
                        opacity: entry.enabled ? 1 : 0.45
                        color: entry.modelData.tone === "danger" ? TovanaTheme.danger
                             : entry.modelData.tone === "warning" ? TovanaTheme.warning
                             : TovanaTheme.textPrimary
                    }
                    Label {
                        anchors.left: rowIcon.right
                        anchors.leftMargin: TovanaTheme.space3
                        anchors.verticalCenter: parent.verticalCenter
                        text: entry.modelData.label
                        opacity: entry.enabled ? 1 : 0.45
                        font.pixelSize: TovanaTheme.fontSizeMd
                        font.weight: Font.Medium
                        color: entry.modelData.tone === "danger" ? TovanaTheme.danger
                             : entry.modelData.tone === "warning" ? TovanaTheme.warning
                             : TovanaTheme.textPrimary
                    }
                }
            }
            onObjectAdded: (index, object) => menu.insertItem(index, object)
            onObjectRemoved: (index, object) => menu.removeItem(object)
        }
    }

    Connections {
        target: root.header
        function onRemoveConfirmationRequested() { removeDialog.show() }
        function onBlockConfirmationRequested() { blockDialog.show() }
        function onReportRequested() {
            reportPopup.open()
        }
        function onReportFinished(ok, errorText) {
            reportDialog.controller.finishSubmission(ok ? "" : errorText)
        }
    }

    BaseDialog {
        id: removeDialog
        objectName: "removeDialog"
        dismissible: true
        title: "Remove Friend?"
        message: root.header.removeConfirmText
        actions: [
            DialogAction {
                label: "Remove"
                isPrimary: true
                isDestructive: true
                onPressed: { removeDialog.done(true); root.header.removeFriend() }
            },
            DialogAction {
                label: "Cancel"
                isText: true
                onPressed: removeDialog.done(false)
            }
        ]
    }

    BaseDialog {
        id: blockDialog
        objectName: "blockDialog"
        dismissible: true
        title: "Block User?"
        message: root.header.blockConfirmText
        actions: [
            DialogAction {
                label: "Block"
                isPrimary: true
                isDestructive: true
                onPressed: { blockDialog.done(true); root.header.block() }
            },
            DialogAction {
                label: "Cancel"
                isText: true
                onPressed: blockDialog.done(false)
            }
        ]
    }

    Popup {
        focus: true
        id: reportPopup
        objectName: "reportPopup"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        padding: 0
        closePolicy: Popup.CloseOnEscape
        background: Item {}
        onClosed: reportDialog.controller.cancel()

        ReportUserDialog {
            id: reportDialog
            Connections {
                target: reportDialog.controller
                function onSubmitRequested(type, description) {
                    root.header.submitReport(reportDialog.controller.selectedReason, description)
                }
                function onClosed(submitted) { reportPopup.close() }
            }
        }
    }
}
