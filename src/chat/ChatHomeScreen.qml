import QtQuick
import QtQuick.Controls
import Tovana.Chat
import Tovana.Design
import Tovana.Foundation
import Tovana.Shell

// The talk tab: the conversation with the AI companion. All behaviour lives
// in ChatHomeState; the page lays out the list, the empty state with its
// starter logo, the bottom bar, the loading overlay and the sheets.
Item {
    id: root
    objectName: "chatHomeScreen"

    property string sessionId
    property string initialMessage
    // The controller; a test hands in one of its own.
    property ChatHomeState chatState: ownState
    // Opening the session waits until the host has set the arguments.
    property bool startOnLoad: true
    // The page is the one in sight; the host clears it on another tab or
    // under another page. Out of sight, the hidden message field gives up
    // the keyboard so keys reach what is shown.
    property bool inFront: true
    onInFrontChanged: {
        if (inFront)
            return
        for (let item = root.Window.activeFocusItem; item; item = item.parent) {
            if (item === root) {
                root.Window.contentItem.forceActiveFocus()
                return
            }
        }
    }

    readonly property bool isTextInputMode: chatState ? chatState.isTextInputMode : false
    readonly property bool isVoiceMode: chatState ? chatState.isVoiceMode : false
    readonly property alias listModel: messagesModel
    readonly property alias conversation: conversation

    signal attachmentPickerClosed()

    function closeTextInputMode() { chatState.closeTextInputMode() }
    function toggleTextInputMode() { chatState.toggleTextInputMode() }
    function toggleVoiceModeFromShortcut() { chatState.toggleVoiceModeFromShortcut() }
    function showAttachmentPickerFromShortcut() { chatState.showAttachmentPickerFromShortcut() }

    function showMessageActions(index) {
        Haptics.medium()
        const sheet = chatState.messageActions(index)
        const entries = sheet.entries ?? [] // qmllint disable type
        if (entries.length === 0)
            return
        actionSheet.bubbleId = sheet.bubbleId
        actionSheet.entries = entries
        actionSheet.open()
    }

    ChatHomeState { id: ownState }

    ChatMessageListModel {
        id: messagesModel
        state: root.chatState
    }

    Component.onCompleted: {
        if (startOnLoad)
            Qt.callLater(function() { root.chatState.open(root.sessionId, root.initialMessage) }) // qmllint disable type
    }

    Rectangle {
        anchors.fill: parent
        color: TovanaTheme.scaffoldBg
    }

    Item {
        id: body
        anchors.fill: parent

        ConversationView {
            id: conversation
            objectName: "conversation"
            anchors.fill: parent
            // Where the column reaches under the menu button (a narrow
            // window), the messages start below it, never under it.
            anchors.topMargin: (width + columnWidth) / 2 > sideMenuButton.x - TovanaTheme.space2
                               ? sideMenuButton.y + sideMenuButton.height : 0
            chatState: root.chatState
            listModel: messagesModel
            bottomBarHeight: bottomBar.height
            opacity: messagesModel.count > 0 ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: 350 } }
            onMessageLongPressed: function(index) { root.showMessageActions(index) }
            onLogoTapped: infoSheet.open()
            onTappedBackground: root.forceActiveFocus()
        }

        // The empty conversation: the large logo starts one with a question.
        Item {
            objectName: "emptyState"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: bottomBar.top
            opacity: messagesModel.count === 0 ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: 350 } }

            TvBoxShadow {
                anchors.centerIn: heroLogo
                width: heroLogo.size * 0.82
                height: width
                radius: width / 2
                shadows: TovanaTheme.shadowMd
            }

            TovanaLogoWidget {
                id: heroLogo
                objectName: "heroLogo"
                anchors.centerIn: parent
                size: Math.min(180, Math.max(110, parent.width * 0.32))
                primaryColor: TovanaTheme.brand
                accentColor: TovanaTheme.deepBrand
                animate: true
                fastSpin: root.isVoiceMode
                tappable: true
                onTap: root.chatState.startConversationWithPrompt()
            }
        }

        // The input bar or the voice bar.
        Item {
            id: bottomBar
            objectName: "bottomBar"
            // Lined up with the conversation's column rather than the window's edges.
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width, TovanaTheme.conversationColumnWidth + 2 * TovanaTheme.pageGutter)
            anchors.bottom: parent.bottom
            height: barLoader.item ? barLoader.item.implicitHeight : 0 // qmllint disable type

            Loader {
                id: barLoader
                anchors.fill: parent
                // The shared bar swaps the two bars itself; the single bars
                // stand in when it is not there.
                source: {
                    const shared = ChatViewDecisions.viewUrl("ChatBottomBar.qml")
                    if (shared.toString().length > 0)
                        return shared
                    return ChatViewDecisions.viewUrl(root.isTextInputMode ? "ChatInputBar.qml" : "VoiceBar.qml")
                }
                onLoaded: {
                    if ("chatState" in item)
                        item.chatState = Qt.binding(function() { return root.chatState })
                    if ("inFront" in item)
                        item.inFront = Qt.binding(function() { return root.inFront })
                }
            }
        }
    }

    // Notices float above the input or voice bar, not over its buttons.
    Binding {
        target: TvSnackBar
        property: "bottomInset"
        value: bottomBar.height
        when: root.visible && root.inFront
        restoreMode: Binding.RestoreValue
    }
    Component.onDestruction: TvSnackBar.bottomInset = 0

    TvHeaderIconButton {
        id: sideMenuButton
        objectName: "sideMenuButton"
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: TovanaTheme.space2
        toolTip: "Menu"
        onTap: AppNavigator.push("SideNavigationScreen", {}, "drawer")
        TvIcon {
            anchors.centerIn: parent
            name: "more_vert"
            size: 20
            width: 20
            height: 20
            color: TovanaTheme.textPrimary
        }
    }

    SessionLoadingOverlay {
        objectName: "sessionLoadingOverlay"
        anchors.fill: parent
        active: root.chatState ? root.chatState.isSessionLoading : false
        onCancelled: root.chatState.cancelSessionLoading()
    }

    TovanaInfoSheet { id: infoSheet }

    MessageActionSheet {
        id: actionSheet
        objectName: "messageActionSheet"
        onChosen: function(bubbleId, action) { root.chatState.chooseMessageAction(bubbleId, action) }
    }

    BaseDialog {
        id: deleteDialog
        objectName: "deleteDialog"
        dismissible: true
        property var bubbleId
        title: "Delete Message"
        message: "Are you sure you want to delete this message?"
        actions: [
            DialogAction {
                label: "Cancel"
                isText: true
                onPressed: deleteDialog.done(false)
            },
            DialogAction {
                label: "Delete"
                isDestructive: true
                onPressed: deleteDialog.done(true)
            }
        ]
        onFinished: function(result) { root.chatState.confirmDelete(bubbleId, result === true) }
    }

    // The reply rating popup. Its controller stays with the page: the
    // rating is sent after the popup has closed.
    ReportPopUpController {
        id: reportController
        objectName: "reportController"
        services: AppServices
        onFinished: (bubbleId, result) => root.chatState.reportFinished(bubbleId, result)
        onCancelled: (bubbleId) => root.chatState.reportFinished(bubbleId, "Cancel")
    }

    Loader {
        id: reportLoader
        objectName: "reportLoader"
        active: false
        sourceComponent: ReportPopUp {
            controller: reportController
            onClosed: reportLoader.active = false
        }
        onLoaded: item.open() // qmllint disable type
    }

    Loader {
        id: pickerLoader
        active: false
        source: ChatViewDecisions.viewUrl("AttachmentPickerSheet.qml")
        onLoaded: {
            if ("chatState" in item)
                item.chatState = Qt.binding(function() { return root.chatState })
            if (item.closed)
                item.closed.connect(root.attachmentPickerClosed)
        }
    }

    Connections {
        target: root.chatState
        function onReportRequested(assistantMessageId, bubbleId) {
            reportController.begin(assistantMessageId, bubbleId)
            reportLoader.active = true
        }
        function onDeleteConfirmationRequested(bubbleId) {
            deleteDialog.bubbleId = bubbleId
            deleteDialog.show()
        }
        function onAttachmentPickerRequested() {
            if (pickerLoader.source.toString().length === 0) { // qmllint disable type
                root.attachmentPickerClosed()
                return
            }
            pickerLoader.active = true
            if (pickerLoader.item && pickerLoader.item.open)
                pickerLoader.item.open()
        }
    }
}
