import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovana.Foundation
import Tovana.Design
import Tovana.Shell
import Tovana.Messages
import Tovana.Friends

// "Manage Contacts": the inbox's contacts by name with a search and each
// contact's actions. A row or "Send message" closes it with the open-chat
// result; back closes it with nothing.
Item {
    id: root

    property var contacts: []

    readonly property alias controller: controller

    implicitWidth: 800
    implicitHeight: 600

    ContactsManagementController {
        id: controller
        services: AppServices
        contacts: root.contacts
    }

    Rectangle {
        anchors.fill: parent
        color: TovanaTheme.scaffoldBg
    }
    TvRadialGlow { anchors.fill: parent }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: Math.max(TovanaTheme.space3, (parent.width - TovanaTheme.conversationColumnWidth) / 2)
        anchors.rightMargin: anchors.leftMargin
        anchors.bottomMargin: TovanaTheme.space3
        spacing: TovanaTheme.space2

        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            AppIconButton {
                objectName: "backButton"
                icon: "arrow_back"
                color: TovanaTheme.textPrimary
                toolTip: "Back"
                onPressed: AppNavigator.pop()
            }
            TvText {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                role: "barTitle"
                color: TovanaTheme.textPrimary
                text: "Manage Contacts"
            }
            AppIconButton {
                objectName: "addContactButton"
                icon: "person_outline"
                color: TovanaTheme.textPrimary
                toolTip: "Add contact"
                onPressed: controller.addContact()
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: TovanaTheme.radius5
            color: TovanaTheme.cardBg
            border.width: 1
            border.color: TovanaTheme.cardBorder
            clip: true

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: TovanaTheme.space3
                spacing: TovanaTheme.space2
                AppTextField {
                    id: search
                    objectName: "contactsSearch"
                    Layout.fillWidth: true
                    hintText: "Search contacts..."
                    onTextChanged: controller.setSearchText(text)
                }
                TvText {
                    objectName: "countLine"
                    role: "caption"
                    color: TovanaTheme.textSecondary
                    text: controller.countText
                }
                ListView {
                    id: list
                    objectName: "contactList"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    model: controller.rows
                    delegate: Item {
                        id: tile
                        required property var modelData
                        required property int index
                        objectName: "contactRow"
                        width: ListView.view.width
                        height: 68
                        MouseArea {
                            anchors.fill: parent
                            onClicked: root.controller.openChat(tile.index)
                        }
                        RowLayout {
                            anchors.fill: parent
                            spacing: TovanaTheme.space3
                            DmAvatar {
                                Layout.preferredWidth: 48
                                Layout.preferredHeight: 48
                                source: tile.modelData.avatar || ""
                                name: tile.modelData.name || ""
                                bordered: true
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                RowLayout {
                                    TvText {
                                        role: "listTitle"
                                        color: TovanaTheme.textPrimary
                                        text: tile.modelData.name || ""
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                    }
                                    TvIcon {
                                        objectName: "favoriteMark"
                                        visible: tile.modelData.isFavorite === true
                                        name: "favorite"
                                        size: 14
                                        width: 14
                                        height: 14
                                        color: TovanaTheme.brand
                                    }
                                }
                                TvText {
                                    Layout.fillWidth: true
                                    role: "listSubtitle"
                                    color: TovanaTheme.textSecondary
                                    text: tile.modelData.bio || ""
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                }
                            }
                            AppIconButton {
                                id: moreButton
                                objectName: "contactMenuButton"
                                icon: "more_vert"
                                color: TovanaTheme.textSecondary
                                toolTip: "More options"
                                onPressed: contactMenu.openFor(tile.index, tile.modelData, moreButton)
                            }
                        }
                        Rectangle {
                            anchors.bottom: parent.bottom
                            width: parent.width
                            height: 1
                            color: TovanaTheme.divider
                        }
                    }
                    ColumnLayout {
                        anchors.centerIn: parent
                        visible: list.count === 0
                        TvText {
                            objectName: "contactsEmpty"
                            Layout.alignment: Qt.AlignHCenter
                            role: "listTitle"
                            color: TovanaTheme.textSecondary
                            text: controller.emptyText
                        }
                    }
                }
            }
        }
    }

    DmMenu {
        id: contactMenu
        objectName: "contactMenu"
        property int row: -1
        property var contact: ({})
        function openFor(row, contact, item) {
            contactMenu.row = row
            contactMenu.contact = contact
            contactMenu.popup(item, 0, item.height)
        }
        DmMenuItem {
            objectName: "favoriteItem"
            text: contactMenu.contact.isFavorite === true ? "Remove from favorites" : "Add to favorites"
            onTriggered: controller.toggleFavorite(contactMenu.row)
        }
        DmMenuItem {
            text: "Send message"
            onTriggered: controller.openChat(contactMenu.row)
        }
        DmMenuItem {
            text: "Video call"
            enabled: contactMenu.contact.hasId === true
            onTriggered: controller.videoCall(contactMenu.row)
        }
        MenuSeparator {}
        DmMenuItem {
            text: "Block contact"
            enabled: contactMenu.contact.hasId === true
            onTriggered: blockDialog.show()
        }
        DmMenuItem {
            text: "Remove contact"
            enabled: !controller.removing
            onTriggered: removeDialog.show()
        }
    }

    BaseDialog {
        id: removeDialog
        objectName: "removeDialog"
        dismissible: true
        title: "Remove Friend"
        message: "Are you sure you want to remove " + (contactMenu.contact.name || "")
                 + " from your friends? You won't be able to message them unless you become friends again."
        actions: [
            DialogAction {
                label: "Remove"
                isPrimary: true
                isDestructive: true
                onPressed: { removeDialog.done(true); controller.remove(contactMenu.row) }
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
        message: "Are you sure you want to block " + (contactMenu.contact.name || "")
                 + "? They won't be able to message or call you."
        actions: [
            DialogAction {
                label: "Block"
                isPrimary: true
                isDestructive: true
                onPressed: { blockDialog.done(true); controller.block(contactMenu.row) }
            },
            DialogAction {
                label: "Cancel"
                isText: true
                onPressed: blockDialog.done(false)
            }
        ]
    }
}
