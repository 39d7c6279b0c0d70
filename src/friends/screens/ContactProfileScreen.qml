import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovana.Foundation
import Tovana.Design
import Tovana.Shell
import Tovana.Messages
import Tovana.Friends

// One contact's profile: the picture, the name, Message, the About text and
// the favourite, block and remove actions. Its controller does the work.
Item {
    id: root

    // The contact map of the opener: "name", "avatar", "user_id", "isOnline",
    // "isFavorite", "bio" and where known "channel_arn", "id".
    property var contact: ({})

    readonly property alias controller: controller

    implicitWidth: 800
    implicitHeight: 600

    ContactProfileController {
        id: controller
        services: AppServices
        contact: root.contact
        // The opener's map follows the star.
        onFavoriteChanged: function(userId, favorite) { root.contact.isFavorite = favorite }
    }

    Rectangle {
        anchors.fill: parent
        color: TovanaTheme.scaffoldBg
    }
    TvRadialGlow { anchors.fill: parent }
    Rectangle {
        anchors.fill: parent
        visible: TovanaTheme.isDark
        color: TovanaTheme.readabilityScrim
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            Layout.leftMargin: TovanaTheme.space1
            Layout.rightMargin: TovanaTheme.space1
            AppIconButton {
                objectName: "backButton"
                icon: "arrow_back"
                color: TovanaTheme.textPrimary
                toolTip: "Back"
                onPressed: { Haptics.light(); controller.back() }
            }
            TvText {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                role: "barTitle"
                color: TovanaTheme.textPrimary
                text: "Profile"
            }
            AppIconButton {
                objectName: "favoriteButton"
                icon: controller.isFavorite ? "favorite" : "favorite_border"
                color: controller.isFavorite ? TovanaTheme.warning : TovanaTheme.textPrimary
                toolTip: controller.isFavorite ? "Remove from favourites" : "Add to favourites"
                onPressed: { Haptics.light(); controller.toggleFavorite() }
            }
        }

        TvContentColumn {
            Layout.fillWidth: true
            Layout.fillHeight: true
            centerVertically: false
            Column {
                width: parent.width
                spacing: TovanaTheme.space4

                DmAvatar {
                    objectName: "picture"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 106
                    height: 106
                    bordered: true
                    source: controller.avatar
                    name: controller.name
                    MouseArea {
                        anchors.fill: parent
                        enabled: controller.avatar.length > 0
                        onClicked: pictureOverlay.open()
                    }
                }
                TvText {
                    objectName: "contactName"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    role: "pageHeading"
                    color: TovanaTheme.textPrimary
                    text: controller.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                }
                RowLayout {
                    width: parent.width
                    spacing: TovanaTheme.space3
                    TvButton {
                        objectName: "messageButton"
                        Layout.fillWidth: true
                        label: "Message"
                        isLoading: controller.busy
                        onPressed: { Haptics.light(); controller.message() }
                    }
                    TvButton {
                        objectName: "videoCallButton"
                        Layout.fillWidth: true
                        visible: controller.callsAvailable
                        variant: TvButton.Outline
                        label: "Video Call"
                        enabled: controller.hasUser
                        onPressed: { Haptics.light(); controller.videoCall() }
                    }
                }
                // No heading over nothing: the section shows with a bio only.
                TvText {
                    objectName: "aboutHeading"
                    visible: controller.bio.trim().length > 0
                    role: "sectionHeading"
                    color: TovanaTheme.textPrimary
                    text: "About"
                }
                TvText {
                    objectName: "bio"
                    visible: controller.bio.trim().length > 0
                    width: parent.width
                    role: "body"
                    color: TovanaTheme.textSecondary
                    text: controller.bio
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                }
                TvText {
                    role: "sectionHeading"
                    color: TovanaTheme.textPrimary
                    text: "Settings"
                }
                TvGlassCard {
                    width: parent.width
                    borderRadius: TovanaTheme.radius4
                    implicitHeight: settingsColumn.implicitHeight
                    Column {
                        id: settingsColumn
                        width: parent.width
                        Repeater {
                            model: [
                                { key: "block", label: "Block Contact" },
                                { key: "remove", label: "Remove Contact" }
                            ]
                            delegate: ItemDelegate {
                                id: action
                                required property var modelData
                                required property int index
                                objectName: modelData.key + "Row"
                                width: parent.width
                                height: 52
                                enabled: controller.hasUser && !controller.busy
                                background: Item {}
                                contentItem: RowLayout {
                                    spacing: TovanaTheme.space3
                                    TvText {
                                        Layout.fillWidth: true
                                        role: "listTitle"
                                        color: TovanaTheme.danger
                                        text: action.modelData.label
                                    }
                                    TvIcon {
                                        name: "chevron_right"
                                        size: 18
                                        width: 18
                                        height: 18
                                        color: TovanaTheme.danger
                                    }
                                }
                                onClicked: action.modelData.key === "block" ? blockDialog.show() : removeDialog.show()
                                TvListDivider {
                                    visible: action.index === 0
                                    anchors.bottom: parent.bottom
                                    width: parent.width
                                }
                                TvButtonFeedback {
                                    radius: 0
                                    onActivated: action.clicked()
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    BaseDialog {
        id: removeDialog
        objectName: "removeDialog"
        dismissible: true
        title: "Remove Contact"
        message: controller.removeConfirmText
        actions: [
            DialogAction {
                label: "Remove"
                isPrimary: true
                isDestructive: true
                onPressed: { removeDialog.done(true); controller.remove() }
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
        title: "Block Contact"
        message: controller.blockConfirmText
        actions: [
            DialogAction {
                label: "Block"
                isPrimary: true
                isDestructive: true
                onPressed: { blockDialog.done(true); controller.block() }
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
        id: pictureOverlay
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        padding: 0
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        Overlay.modal: Rectangle { color: TovanaTheme.blackAt(0.85) }
        background: Item {}
        DmAvatar {
            width: 300
            height: 300
            source: controller.avatar
            name: controller.name
            MouseArea {
                anchors.fill: parent
                onClicked: pictureOverlay.close()
            }
        }
    }
}
