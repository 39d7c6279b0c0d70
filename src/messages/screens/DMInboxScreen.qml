import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovana.Foundation
import Tovana.Design
import Tovana.Shell
import Tovana.Messages

// The inbox: the person's conversations newest first, a filter, a search,
// and the composer. As the messages tab it has the embedded action bar; as a
// page of its own (showHeader) a header with a back arrow.
Item {
    id: root

    property var contacts: []
    property bool showHeader: false

    readonly property alias controller: controller

    implicitWidth: 800
    implicitHeight: 600

    DmInboxController {
        id: controller
        services: AppServices
        contacts: root.contacts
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
        anchors.leftMargin: Math.max(TovanaTheme.space3, (parent.width - TovanaTheme.conversationColumnWidth) / 2)
        anchors.rightMargin: anchors.leftMargin
        anchors.bottomMargin: TovanaTheme.space3
        spacing: TovanaTheme.space2

        // Header (page) or action bar (tab).
        RowLayout {
            objectName: root.showHeader ? "inboxHeader" : "inboxActionBar"
            Layout.fillWidth: true
            Layout.preferredHeight: root.showHeader ? 56 : 48
            spacing: TovanaTheme.space1
            AppIconButton {
                objectName: "backButton"
                visible: root.showHeader
                icon: "arrow_back"
                color: TovanaTheme.textPrimary
                toolTip: "Back"
                onPressed: AppNavigator.pop()
            }
            TvButton {
                id: filterChip
                objectName: "filterChip"
                label: controller.filter + " ▾"
                variant: TvButton.Ghost
                onPressed: filterMenu.popup(filterChip, 0, filterChip.height)
            }
            TvText {
                Layout.fillWidth: true
                role: "barTitle"
                horizontalAlignment: root.showHeader ? Text.AlignHCenter : Text.AlignLeft
                color: TovanaTheme.textPrimary
                text: "Messages"
            }
            AppIconButton {
                objectName: "searchToggle"
                icon: controller.searchExpanded ? "search_off" : "search"
                color: TovanaTheme.textPrimary
                toolTip: "Search conversations"
                onPressed: {
                    controller.toggleSearch()
                    if (controller.searchExpanded)
                        Qt.callLater(searchField.forceActiveFocus) // qmllint disable type
                    else
                        searchField.text = ""
                }
            }
            AppIconButton {
                objectName: "friendsButton"
                icon: "person_outline"
                color: TovanaTheme.textPrimary
                toolTip: "Friends"
                onPressed: controller.openFriends()
            }
            AppIconButton {
                objectName: "newMessageButton"
                icon: "edit_square"
                color: TovanaTheme.textPrimary
                toolTip: "New message"
                onPressed: composeSheet.openWith(controller.composeRecipients())
            }
        }

        // Search bar.
        RowLayout {
            objectName: "searchBar"
            visible: controller.searchExpanded
            Layout.fillWidth: true
            // Its field fills the bar's height; the bar itself never takes
            // the list's.
            Layout.fillHeight: false
            Layout.preferredHeight: visible ? 44 : 0
            Layout.maximumHeight: 44
            spacing: TovanaTheme.space2
            Rectangle {
                Layout.fillWidth: true
                Layout.fillHeight: true
                radius: TovanaTheme.radius5
                color: TovanaTheme.inputFill
                border.width: 1
                border.color: TovanaTheme.inputBorder
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: TovanaTheme.space3
                    spacing: TovanaTheme.space2
                    TvIcon {
                        name: "search"
                        size: 18
                        width: 18
                        height: 18
                        color: TovanaTheme.textSecondary
                    }
                    TextInput {
                        id: searchField
                        objectName: "searchField"
                        Layout.fillWidth: true
                        color: TovanaTheme.textPrimary
                        font.family: TovanaTheme.fontFamily("body")
                        font.pixelSize: TovanaTheme.fontSizeBase
                        clip: true
                        onTextEdited: controller.setSearchText(text)
                        Keys.onEscapePressed: list.forceActiveFocus()
                        Text {
                            visible: searchField.text.length === 0
                            text: "Search conversations..."
                            color: TovanaTheme.textHint
                            font: searchField.font
                        }
                    }
                    AppIconButton {
                        objectName: "clearSearchButton"
                        visible: controller.searchQuery.length > 0
                        icon: "close"
                        color: TovanaTheme.textSecondary
                        toolTip: "Clear search"
                        onPressed: {
                            searchField.text = ""
                            controller.setSearchText("")
                        }
                    }
                }
            }
            AppIconButton {
                objectName: "contactsButton"
                icon: "person_outline"
                color: TovanaTheme.textPrimary
                toolTip: "Manage contacts"
                onPressed: controller.openContacts()
            }
        }

        // The list area.
        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: TovanaTheme.radius5
            color: TovanaTheme.cardBg
            border.width: 1
            border.color: TovanaTheme.cardBorder
            clip: true

            TvSpinner {
                objectName: "loadingIndicator"
                anchors.centerIn: parent
                visible: controller.loading
                diameter: 36
                strokeWidth: 3
                color: TovanaTheme.brand
            }

            ColumnLayout {
                objectName: "emptyState"
                anchors.centerIn: parent
                visible: !controller.loading && list.count === 0
                spacing: TovanaTheme.space2
                TvIcon {
                    Layout.alignment: Qt.AlignHCenter
                    name: "chat_bubble_outline"
                    size: 48
                    width: 48
                    height: 48
                    color: TovanaTheme.textSecondary
                }
                TvText {
                    objectName: "emptyTitle"
                    Layout.alignment: Qt.AlignHCenter
                    role: "listTitle"
                    color: TovanaTheme.textPrimary
                    text: controller.emptyTitle
                }
                TvText {
                    Layout.alignment: Qt.AlignHCenter
                    role: "listSubtitle"
                    color: TovanaTheme.textSecondary
                    text: controller.emptySubtitle
                }
            }

            ColumnLayout {
                anchors.fill: parent
                spacing: 0
                RowLayout {
                    objectName: "connectionNotice"
                    visible: controller.connectionNotice.length > 0
                    Layout.fillWidth: true
                    Layout.margins: TovanaTheme.space2
                    Layout.leftMargin: TovanaTheme.space4
                    Layout.rightMargin: TovanaTheme.space4
                    spacing: TovanaTheme.space1
                    TvIcon {
                        name: "warning_outline"
                        size: 16
                        width: 16
                        height: 16
                        color: TovanaTheme.textPrimary
                    }
                    TvText {
                        Layout.fillWidth: true
                        role: "caption"
                        color: TovanaTheme.textPrimary
                        wrapMode: Text.WordWrap
                        text: controller.connectionNotice
                    }
                }
                TvText {
                    objectName: "errorLine"
                    visible: controller.errorText.length > 0
                    Layout.fillWidth: true
                    Layout.margins: TovanaTheme.space2
                    role: "caption"
                    color: TovanaTheme.textSecondary
                    text: controller.errorText
                    horizontalAlignment: Text.AlignHCenter
                }
                ListView {
                    id: list
                    objectName: "channelList"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    visible: !controller.loading
                    clip: true
                    focus: true
                    // Tab reaches the list after the bar's buttons; arriving
                    // there selects a row, which then shows the focus ring.
                    activeFocusOnTab: true
                    onActiveFocusChanged: if (activeFocus && controller.selectedIndex < 0 && count > 0)
                                              controller.moveSelection(1)
                    model: controller.channels
                    reuseItems: true
                    cacheBuffer: 600
                    boundsBehavior: Flickable.StopAtBounds
                    currentIndex: controller.selectedIndex
                    Keys.onPressed: function(event) {
                        if (event.isAutoRepeat)
                            return
                        if (event.key === Qt.Key_Down) {
                            controller.moveSelection(1)
                            event.accepted = true
                        } else if (event.key === Qt.Key_Up) {
                            controller.moveSelection(-1)
                            event.accepted = true
                        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                            event.accepted = controller.openSelected()
                        }
                    }
                    delegate: DmInboxRow {
                        id: rowDelegate
                        width: ListView.view.width
                        selected: rowDelegate.index === root.controller.selectedIndex
                        keyboardFocus: selected && list.activeFocus
                        onOpened: root.controller.openChannel(rowDelegate.index)
                        onMenuRequested: function(item) { rowMenu.openFor(rowDelegate.index, item) }
                    }
                }
            }
        }
    }

    DmMenu {
        id: filterMenu
        objectName: "filterMenu"
        Repeater {
            model: controller.filters
            delegate: DmMenuItem {
                id: filterEntry
                required property string modelData
                readonly property int invites: root.controller.partyInviteCount
                objectName: "filter_" + modelData
                text: modelData === "Party Invites" && invites > 0
                      ? modelData + " (" + (invites > 9 ? "9+" : invites) + ")" : modelData
                current: root.controller.filter === modelData
                onTriggered: root.controller.setFilter(filterEntry.modelData)
            }
        }
    }

    DmMenu {
        id: rowMenu
        objectName: "rowMenu"
        property int row: -1
        function openFor(row, item) {
            rowMenu.row = row
            muteItem.text = controller.isMuted(row) ? "Unmute" : "Mute"
            rowMenu.popup(item, item.width / 2, item.height / 2)
        }
        DmMenuItem {
            id: muteItem
            objectName: "muteItem"
            onTriggered: controller.toggleMute(rowMenu.row)
        }
        DmMenuItem {
            objectName: "deleteItem"
            text: "Delete"
            onTriggered: deleteDialog.ask(rowMenu.row)
        }
    }

    BaseDialog {
        id: deleteDialog
        objectName: "deleteDialog"
        dismissible: true
        property int row: -1
        function ask(row) {
            deleteDialog.row = row
            const title = row >= 0 && row < list.count ? list.itemAtIndex(row)?.title ?? "" : ""
            message = "Delete your conversation with " + title + "? This can't be undone."
            show()
        }
        title: "Delete Conversation"
        actions: [
            DialogAction {
                label: "Delete"
                isPrimary: true
                isDestructive: true
                onPressed: { deleteDialog.done(true); controller.deleteChannel(deleteDialog.row) }
            },
            DialogAction {
                label: "Cancel"
                isText: true
                onPressed: deleteDialog.done(false)
            }
        ]
    }

    DmComposeSheet {
        id: composeSheet
        onChosen: function(entries) {
            if (entries.length === 1) {
                controller.startConversation(entries)
            } else if (entries.length > 1) {
                groupDialog.entries = entries
                groupDialog.defaultName = controller.defaultGroupName(entries)
                groupDialog.typed = ""
                groupDialog.show()
            }
        }
    }

    BaseDialog {
        id: groupDialog
        objectName: "groupNameDialog"
        dismissible: true
        property var entries: []
        property string defaultName
        property string typed
        title: "Name Your Group"
        // The group counts the person too, as its conversation header does.
        message: (entries.length + 1) + " members"
        function create() {
            if (groupDialog.answered)
                return
            groupDialog.done(true)
            controller.createGroup(groupDialog.entries, groupDialog.typed)
        }
        content: Component {
            AppTextField {
                id: groupNameField
                objectName: "groupNameField"
                hintText: groupDialog.defaultName
                Component.onCompleted: groupNameField.forceEditorFocus()
                onTextChanged: groupDialog.typed = groupNameField.text
                onFieldSubmitted: groupDialog.create()
            }
        }
        actions: [
            DialogAction {
                label: "Create"
                isPrimary: true
                onPressed: groupDialog.create()
            },
            DialogAction {
                label: "Cancel"
                isText: true
                onPressed: groupDialog.done(false)
            }
        ]
    }

    Popup {
        focus: true
        objectName: "groupProgress"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        closePolicy: Popup.NoAutoClose
        visible: controller.creatingGroup
        background: Item {}
        TvSpinner {
            diameter: 40
            strokeWidth: 3
            color: TovanaTheme.brand
        }
    }
}
