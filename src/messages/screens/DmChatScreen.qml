import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tovana.Foundation
import Tovana.Design
import Tovana.Shell
import Tovana.Messages

// One direct or group conversation: the header, the search row, the live
// thread and the input. Its controller does the work; the page lays it out.
FocusScope {
    id: root

    // The screen's arguments.
    property string channelId
    property string contactName
    property string contactAvatar
    property bool isOnline: false
    property var channelArn
    property bool isGroup: false
    property var memberCount
    property string otherUserId

    readonly property alias controller: controller

    implicitWidth: 800
    implicitHeight: 600

    // In front and taking input (the conversation answers only once it is
    // live): what is typed goes to the message field.
    readonly property bool keyboardReady: (T.StackView.view === null
                                           || T.StackView.status === T.StackView.Active)
                                          && controller.inputEnabled && !controller.searching
    onKeyboardReadyChanged: if (keyboardReady) composer.field.forceActiveFocus()

    DmConversationController {
        id: controller
        services: AppServices
        channelId: root.channelId
        contactName: root.contactName
        contactAvatar: root.contactAvatar
        isOnline: root.isOnline
        channelArn: root.channelArn
        isGroup: root.isGroup
        memberCount: root.memberCount
        otherUserId: root.otherUserId
        page: root
        onScrollToEndRequested: Qt.callLater(list.toEnd) // qmllint disable type
        onFocusInputRequested: {
            composer.field.forceActiveFocus()
            composer.field.cursorPosition = composer.field.length
        }
        onPageRequested: function(name, args) { AppNavigator.push(name, args) }
        onCloseRequested: AppNavigator.pop()
        onImageFileRequested: imageDialog.open()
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

        DmConversationHeaderBar {
            Layout.fillWidth: true
            header: controller.header
            onBack: AppNavigator.pop()
        }

        // The search row.
        Item {
            objectName: "searchRow"
            visible: controller.searching
            Layout.fillWidth: true
            Layout.preferredHeight: visible ? 52 : 0
            onVisibleChanged: {
                if (visible) {
                    searchField.forceActiveFocus()
                } else {
                    searchField.text = ""
                    composer.field.forceActiveFocus()
                }
            }
            Rectangle {
                anchors.fill: parent
                anchors.leftMargin: TovanaTheme.space3
                anchors.rightMargin: TovanaTheme.space3
                anchors.topMargin: TovanaTheme.space1
                anchors.bottomMargin: TovanaTheme.space1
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
                        Keys.onEscapePressed: function(event) { event.accepted = controller.closeInner() }
                        Text {
                            visible: searchField.text.length === 0
                            text: "Search messages..."
                            color: TovanaTheme.textHint
                            font: searchField.font
                        }
                    }
                    AppIconButton {
                        objectName: "closeSearchButton"
                        icon: "close"
                        color: TovanaTheme.textSecondary
                        toolTip: "Close search"
                        onPressed: {
                            searchField.text = ""
                            controller.toggleSearch()
                        }
                    }
                }
            }
        }

        // The thread.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            TvSpinner {
                objectName: "loadingIndicator"
                anchors.centerIn: parent
                visible: controller.loading && controller.channelState !== "failed"
                diameter: 36
                strokeWidth: 3
                color: TovanaTheme.brand
            }

            ColumnLayout {
                objectName: "channelError"
                anchors.centerIn: parent
                width: Math.min(parent.width - 2 * TovanaTheme.space6, 360)
                visible: controller.channelState === "failed"
                spacing: TovanaTheme.space3
                TvText {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    role: "listTitle"
                    color: TovanaTheme.textPrimary
                    text: controller.channelError
                    wrapMode: Text.Wrap
                }
                TvButton {
                    objectName: "retryButton"
                    Layout.alignment: Qt.AlignHCenter
                    visible: !controller.conversationGone
                    label: "Try again"
                    onPressed: controller.retryChannel()
                }
            }

            ColumnLayout {
                objectName: "emptyState"
                anchors.centerIn: parent
                visible: !controller.loading && controller.live && list.count === 0
                         && controller.channelState !== "failed"
                spacing: TovanaTheme.space2
                TvIcon {
                    Layout.alignment: Qt.AlignHCenter
                    name: controller.searchQuery.length > 0 ? "search_off" : "chat_bubble_outline"
                    size: 48
                    width: 48
                    height: 48
                    color: TovanaTheme.textSecondary
                }
                TvText {
                    Layout.alignment: Qt.AlignHCenter
                    role: "listTitle"
                    color: TovanaTheme.textPrimary
                    text: controller.searchQuery.length > 0 ? "No matching messages" : "No messages yet"
                }
                TvText {
                    Layout.alignment: Qt.AlignHCenter
                    role: "listSubtitle"
                    color: TovanaTheme.textSecondary
                    text: controller.searchQuery.length > 0 ? "Try a different search term"
                                                             : "Send a message to start the conversation"
                }
            }

            ListView {
                id: list
                objectName: "messageList"
                anchors.fill: parent
                anchors.topMargin: TovanaTheme.space2
                visible: !controller.loading
                clip: true
                model: controller.messages
                reuseItems: true
                cacheBuffer: 400
                boundsBehavior: Flickable.StopAtBounds
                // Rows lay out in a readable column on a wide window.
                readonly property real rowWidth: Math.min(width, TovanaTheme.conversationColumnWidth)

                // Rows measure themselves as they are made: a second pass
                // lands on the real end.
                function toEnd() {
                    list.followsEnd = true
                    list.positionViewAtEnd()
                    Qt.callLater(list.positionViewAtEnd) // qmllint disable type
                }

                // The newest message stays in view while the person has not
                // scrolled away from it, also as pictures finish loading and
                // rows grow.
                property bool followsEnd: true
                onMovementEnded: followsEnd = atYEnd
                onContentHeightChanged: if (followsEnd) Qt.callLater(list.positionViewAtEnd) // qmllint disable type
                // A smaller window or a taller input keeps in sight what
                // was: the message being edited, else the newest.
                property int editedRow: -1
                onHeightChanged: Qt.callLater(list.settle) // qmllint disable type
                function settle() {
                    if (list.editedRow >= 0 && controller.editing)
                        list.positionViewAtIndex(list.editedRow, ListView.Contain)
                    else if (list.followsEnd)
                        list.positionViewAtEnd()
                }
                Connections {
                    target: controller
                    function onEditingChanged() {
                        if (!controller.editing)
                            list.editedRow = -1
                    }
                }

                delegate: DmMessageRow {
                    x: (list.width - list.rowWidth) / 2
                    rowWidth: list.rowWidth
                    cards: controller.cards
                    audio: controller.audio
                    onLongPressed: function(index) { root.openMenu(index) }
                    onReactionTapped: function(index, emoji) { controller.toggleReaction(index, emoji) }
                    onLinkActivated: function(link) { controller.openLink(link) }
                    onShowMoreRequested: function(index) { controller.messages.showWholeText(index) }
                }
            }
        }

        DmComposerBar {
            id: composer
            Layout.fillWidth: true
            Layout.maximumWidth: TovanaTheme.conversationColumnWidth
            Layout.alignment: Qt.AlignHCenter
            Layout.leftMargin: TovanaTheme.space3
            Layout.rightMargin: TovanaTheme.space3
            Layout.bottomMargin: TovanaTheme.space3
            Layout.topMargin: TovanaTheme.space1
            controller: controller
            onAttachRequested: attachmentSheet.open()
        }
    }

    // Snack bars float above the input while this page is the one in sight.
    Binding {
        target: TvSnackBar
        property: "bottomInset"
        value: composer.height + TovanaTheme.space3
        when: root.visible
    }

    DmAttachmentSheet {
        id: attachmentSheet
        objectName: "attachmentSheet"
        onChosen: function(source) { controller.pickImage(source) }
    }

    TvFileDialog {
        id: imageDialog
        title: "Choose a picture"
        nameFilters: ["Pictures (*.jpg *.jpeg *.png *.gif *.webp *.bmp *.heic)"]
        onAccepted: controller.chooseImageFile(selectedFile)
        onRejected: controller.cancelImageFile()
    }

    function openMenu(index) {
        const entries = controller.menuEntries(index)
        if (entries.length === 0)
            return
        Haptics.medium()
        menu.row = index
        menu.entries = entries
        menu.open()
    }

    DmMessageMenu {
        id: menu
        objectName: "messageMenu"
        onChosen: function(row, action) {
            if (action === "react") {
                picker.row = row
                picker.open()
            } else if (action === "copy") {
                controller.copyMessage(row)
            } else if (action === "edit") {
                list.editedRow = row
                controller.editMessage(row)
                Qt.callLater(list.settle) // qmllint disable type
            }
        }
    }

    DmReactionPicker {
        id: picker
        objectName: "reactionPicker"
        emoji: controller.reactionEmoji
        onPicked: function(row, emoji) { controller.toggleReaction(row, emoji) }
    }
}
