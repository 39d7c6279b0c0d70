import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import QtQuick.Layouts
import Tovana.Foundation
import Tovana.Design
import Tovana.InCall
import Tovana.Messages
import Tovana.Friends

// The friends screen: the handle search over two tabs, the friends (with
// suggestions from the contact book) and the requests both ways. Its
// controller does the work; the page lays it out and asks before declining,
// cancelling and reporting.
Item {
    id: root

    // The screen's argument: 0 opens on "My Friends", 1 on "Requests".
    property int initialTab: 0

    readonly property alias controller: controller
    // Not covered by a page pushed over it.
    readonly property bool inFront: T.StackView.view === null || T.StackView.status === T.StackView.Active

    implicitWidth: 800
    implicitHeight: 600

    FriendsScreenController {
        id: controller
        services: AppServices
        initialTab: root.initialTab
        shown: root.visible && root.inFront && root.Window.visibility !== Window.Minimized
        onReportFinished: function(ok, errorText) { reportDialog.controller.finishSubmission(ok ? "" : errorText) }
    }

    Connections {
        target: controller.search
        function onProfileRequested(person) {
            profileSheet.person = person
            profileSheet.open()
        }
        function onTextChanged() {
            if (searchField.text !== controller.search.text)
                searchField.text = controller.search.text
        }
    }
    Connections {
        target: controller.contacts
        function onFileRequested() { contactsFile.open() }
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
        spacing: TovanaTheme.space2

        // Header: back with the pending count, the title, a refresh.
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
                onPressed: controller.back()
            }
            TvText {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                role: "barTitle"
                color: TovanaTheme.textPrimary
                text: "Friends"
            }
            AppIconButton {
                objectName: "refreshButton"
                icon: "refresh"
                color: TovanaTheme.textPrimary
                toolTip: "Refresh"
                onPressed: controller.refresh()
            }
        }

        // The username search.
        Rectangle {
            Layout.fillWidth: true
            Layout.maximumWidth: TovanaTheme.formColumnWidth
            Layout.alignment: Qt.AlignHCenter
            Layout.leftMargin: TovanaTheme.space4
            Layout.rightMargin: TovanaTheme.space4
            Layout.preferredHeight: 48
            radius: height / 2
            color: TovanaTheme.inputFill
            border.width: 1
            border.color: searchField.activeFocus ? TovanaTheme.brand : TovanaTheme.inputBorder
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: TovanaTheme.space4
                anchors.rightMargin: TovanaTheme.space1
                spacing: TovanaTheme.space1
                TvText {
                    role: "input"
                    color: TovanaTheme.textSecondary
                    text: "@"
                }
                TextInput {
                    id: searchField
                    objectName: "searchField"
                    Layout.fillWidth: true
                    color: TovanaTheme.textPrimary
                    font.family: TovanaTheme.fontFamily("body")
                    font.pixelSize: TovanaTheme.fontSizeBase
                    clip: true
                    selectByMouse: true
                    onTextEdited: controller.search.text = text
                    Text {
                        visible: searchField.text.length === 0
                        text: "Search by username..."
                        color: TovanaTheme.textHint
                        font: searchField.font
                    }
                }
                AppIconButton {
                    objectName: "clearSearchButton"
                    visible: searchField.text.length > 0
                    icon: "close"
                    color: TovanaTheme.textSecondary
                    toolTip: "Clear search"
                    onPressed: {
                        controller.search.clear()
                        searchField.focus = false
                    }
                }
            }
        }

        // The tab pills.
        Row {
            Layout.alignment: Qt.AlignHCenter
            visible: !controller.search.active
            spacing: TovanaTheme.space2
            Repeater {
                model: [
                    { label: "My Friends (" + controller.friends.length + ")", dot: false },
                    { label: "Requests (" + controller.requestsCount + ")", dot: controller.pendingReceivedCount > 0 }
                ]
                delegate: Rectangle {
                    id: pill
                    required property var modelData
                    required property int index
                    readonly property bool selected: controller.currentTab === index
                    objectName: index === 0 ? "friendsTabPill" : "requestsTabPill"
                    implicitWidth: pillRow.implicitWidth + 2 * TovanaTheme.space4
                    implicitHeight: 36
                    radius: height / 2
                    color: selected ? TovanaTheme.brand : TovanaTheme.cardBg
                    border.width: 1
                    border.color: selected ? TovanaTheme.brand : TovanaTheme.cardBorder
                    activeFocusOnTab: true
                    Keys.onPressed: (event) => {
                        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                            event.accepted = true
                            controller.currentTab = pill.index
                        }
                    }
                    Row {
                        id: pillRow
                        anchors.centerIn: parent
                        spacing: TovanaTheme.space1_5
                        TvText {
                            role: "label"
                            text: pill.modelData.label
                            color: pill.selected ? TovanaTheme.white : TovanaTheme.textSecondary
                        }
                        Rectangle {
                            objectName: "pendingDot"
                            visible: pill.modelData.dot
                            anchors.verticalCenter: parent.verticalCenter
                            width: 8
                            height: 8
                            radius: 4
                            color: TovanaTheme.danger
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: controller.currentTab = pill.index
                    }
                    TvFocusRing { visible: pill.activeFocus; radius: pill.radius }
                }
            }
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: controller.search.active ? 2 : controller.currentTab

            // My Friends.
            TvContentColumn {
                objectName: "friendsTab"
                centerVertically: false
                Column {
                    width: parent.width
                    spacing: TovanaTheme.space2

                    TvSpinner {
                        anchors.horizontalCenter: parent.horizontalCenter
                        visible: controller.loadingFriends
                        diameter: 28
                    }
                    TvText {
                        visible: controller.friends.length > 0
                        role: "sectionHeading"
                        color: TovanaTheme.textPrimary
                        text: "My Friends (" + controller.friends.length + ")"
                    }
                    Repeater {
                        model: controller.friends
                        delegate: FriendTile {
                            required property var modelData
                            width: parent.width
                            friend: modelData
                            onOpenProfile: controller.openProfile(modelData.userId)
                            onOpenChat: controller.openChat(modelData.userId)
                        }
                    }

                    // Suggestions from the contact book.
                    TvGlassCard {
                        objectName: "allowContactsCard"
                        visible: controller.contacts.permissionDenied && controller.contacts.loaded
                        width: parent.width
                        borderRadius: TovanaTheme.radius4
                        implicitHeight: allowRow.implicitHeight + 2 * TovanaTheme.space4
                        RowLayout {
                            id: allowRow
                            anchors.fill: parent
                            anchors.margins: TovanaTheme.space4
                            spacing: TovanaTheme.space3
                            Rectangle {
                                Layout.preferredWidth: 44
                                Layout.preferredHeight: 44
                                radius: TovanaTheme.radius3
                                color: Qt.alpha(TovanaTheme.brand, 0.15)
                                TvIcon {
                                    anchors.centerIn: parent
                                    name: "person_outline"
                                    size: 22
                                    width: 22
                                    height: 22
                                    color: TovanaTheme.brand
                                }
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: TovanaTheme.space0_5
                                TvText {
                                    Layout.fillWidth: true
                                    role: "listTitle"
                                    color: TovanaTheme.textPrimary
                                    text: "Find friends from your contacts"
                                    wrapMode: Text.Wrap
                                }
                                TvText {
                                    Layout.fillWidth: true
                                    role: "listSubtitle"
                                    color: TovanaTheme.textSecondary
                                    text: "See which contacts are already on Tovana"
                                    wrapMode: Text.Wrap
                                }
                            }
                            TvButton {
                                objectName: "allowContactsButton"
                                size: TvButton.Small
                                label: "Allow"
                                onPressed: controller.contacts.allow()
                            }
                        }
                    }
                    TvText {
                        visible: controller.contacts.loading || controller.contacts.suggestions.length > 0
                        role: "sectionHeading"
                        color: TovanaTheme.textPrimary
                        text: controller.contacts.loading ? "Suggested Friends"
                                                          : "Suggested Friends (" + controller.contacts.suggestions.length + ")"
                    }
                    Row {
                        visible: controller.contacts.loading
                        spacing: TovanaTheme.space2
                        TvSpinner { diameter: 16 }
                        TvText {
                            role: "listSubtitle"
                            color: TovanaTheme.textSecondary
                            text: "Checking your contacts..."
                        }
                    }
                    Repeater {
                        model: controller.contacts.loading ? [] : controller.contacts.suggestions
                        delegate: TvGlassCard {
                            id: suggestion
                            required property var modelData
                            objectName: "suggestionRow"
                            width: parent.width
                            borderRadius: TovanaTheme.radius4
                            implicitHeight: 64
                            RowLayout {
                                anchors.fill: parent
                                anchors.margins: TovanaTheme.space3
                                spacing: TovanaTheme.space3
                                DmAvatar {
                                    Layout.preferredWidth: 44
                                    Layout.preferredHeight: 44
                                    source: suggestion.modelData.avatar
                                    name: suggestion.modelData.name
                                }
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 0
                                    TvText {
                                        Layout.fillWidth: true
                                        role: "listTitle"
                                        color: TovanaTheme.textPrimary
                                        text: suggestion.modelData.name
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                    }
                                    TvText {
                                        visible: suggestion.modelData.handle.length > 0
                                        role: "listSubtitle"
                                        color: TovanaTheme.textSecondary
                                        text: "@" + suggestion.modelData.handle
                                        textFormat: Text.PlainText
                                    }
                                }
                                TvText {
                                    visible: suggestion.modelData.sent
                                    role: "label"
                                    color: TovanaTheme.success
                                    text: "✓ Sent"
                                }
                                TvButton {
                                    objectName: "addButton"
                                    visible: !suggestion.modelData.sent
                                    enabled: suggestion.modelData.userId.length > 0
                                    size: TvButton.Small
                                    label: "Add"
                                    onPressed: controller.contacts.sendRequest(suggestion.modelData.userId)
                                }
                            }
                        }
                    }

                    ColumnLayout {
                        objectName: "noFriends"
                        width: parent.width
                        visible: controller.friends.length === 0 && controller.contacts.suggestions.length === 0
                                 && controller.contacts.loaded && !controller.contacts.permissionDenied
                                 && !controller.loadingFriends
                        spacing: TovanaTheme.space2
                        TvIcon {
                            Layout.alignment: Qt.AlignHCenter
                            Layout.topMargin: TovanaTheme.space8
                            name: "person_outline"
                            size: 48
                            width: 48
                            height: 48
                            color: TovanaTheme.textSecondary
                        }
                        TvText {
                            Layout.alignment: Qt.AlignHCenter
                            role: "listTitle"
                            color: TovanaTheme.textPrimary
                            text: "No friends yet"
                        }
                        TvText {
                            Layout.alignment: Qt.AlignHCenter
                            role: "listSubtitle"
                            color: TovanaTheme.textSecondary
                            text: "Search by username above to find friends"
                        }
                    }
                }
            }

            // Requests.
            TvContentColumn {
                objectName: "requestsTab"
                centerVertically: false
                Column {
                    width: parent.width
                    spacing: TovanaTheme.space2

                    TvSpinner {
                        anchors.horizontalCenter: parent.horizontalCenter
                        visible: controller.loadingRequests && controller.receivedRequests.length === 0
                                 && controller.sentRequests.length === 0
                        diameter: 28
                    }
                    TvText {
                        visible: controller.receivedRequests.length > 0
                        role: "sectionHeading"
                        color: TovanaTheme.textPrimary
                        text: "Received (" + controller.receivedRequests.length + ")"
                    }
                    Repeater {
                        model: controller.receivedRequests
                        delegate: FriendRequestRow {
                            required property var modelData
                            objectName: "receivedRow"
                            width: parent.width
                            row: modelData
                            received: true
                            onAcceptClicked: controller.accept(modelData.requestId)
                            onDeclineClicked: {
                                declineDialog.requestId = modelData.requestId
                                declineDialog.show()
                            }
                            onReportClicked: {
                                reportPopup.userId = modelData.userId
                                reportPopup.open()
                            }
                        }
                    }
                    Item {
                        width: 1
                        height: TovanaTheme.space4
                        visible: controller.sentRequests.length > 0
                    }
                    TvText {
                        visible: controller.sentRequests.length > 0
                        role: "sectionHeading"
                        color: TovanaTheme.textPrimary
                        text: "Sent (" + controller.sentRequests.length + ")"
                    }
                    Repeater {
                        model: controller.sentRequests
                        delegate: FriendRequestRow {
                            required property var modelData
                            objectName: "sentRow"
                            width: parent.width
                            row: modelData
                            received: false
                            onCancelClicked: {
                                cancelDialog.requestId = modelData.requestId
                                cancelDialog.message = "Cancel your friend request to " + modelData.name + "?"
                                cancelDialog.show()
                            }
                        }
                    }
                    ColumnLayout {
                        objectName: "noRequests"
                        width: parent.width
                        visible: !controller.loadingRequests && controller.receivedRequests.length === 0
                                 && controller.sentRequests.length === 0
                        spacing: TovanaTheme.space2
                        TvIcon {
                            Layout.alignment: Qt.AlignHCenter
                            Layout.topMargin: TovanaTheme.space8
                            name: "person_outline"
                            size: 48
                            width: 48
                            height: 48
                            color: TovanaTheme.textSecondary
                        }
                        TvText {
                            Layout.alignment: Qt.AlignHCenter
                            role: "listTitle"
                            color: TovanaTheme.textPrimary
                            text: "No requests"
                        }
                        TvText {
                            Layout.alignment: Qt.AlignHCenter
                            horizontalAlignment: Text.AlignHCenter
                            role: "listSubtitle"
                            color: TovanaTheme.textSecondary
                            text: "Friend requests you send and receive\nwill appear here"
                        }
                    }
                }
            }

            // The search's content.
            TvContentColumn {
                objectName: "searchContent"
                centerVertically: false
                Column {
                    id: searchColumn
                    width: parent.width
                    spacing: TovanaTheme.space2
                    readonly property bool answered: controller.search.hasSearched && !controller.search.searching

                    TvSpinner {
                        anchors.horizontalCenter: parent.horizontalCenter
                        visible: controller.search.searching
                        diameter: 28
                    }
                    TvText {
                        visible: searchColumn.answered && controller.search.matchingFriends.length > 0
                        role: "sectionHeading"
                        color: TovanaTheme.textPrimary
                        text: "Friends"
                    }
                    Repeater {
                        model: searchColumn.answered ? controller.search.matchingFriends : []
                        delegate: FriendTile {
                            required property var modelData
                            width: parent.width
                            friend: modelData
                            onOpenProfile: controller.openProfile(modelData.userId)
                            onOpenChat: controller.openChat(modelData.userId)
                        }
                    }
                    TvText {
                        visible: searchColumn.answered && controller.search.matchingFriends.length > 0
                                 && controller.search.results.length > 0
                        role: "sectionHeading"
                        color: TovanaTheme.textPrimary
                        text: "Search Results"
                    }
                    Repeater {
                        model: searchColumn.answered ? controller.search.results : []
                        delegate: TvGlassCard {
                            id: result
                            required property var modelData
                            required property int index
                            objectName: "searchResultRow"
                            width: parent.width
                            borderRadius: TovanaTheme.radius4
                            implicitHeight: 64
                            activeFocusOnTab: true
                            Keys.onReturnPressed: controller.search.openResult(result.index)
                            RowLayout {
                                anchors.fill: parent
                                anchors.margins: TovanaTheme.space3
                                spacing: TovanaTheme.space3
                                DmAvatar {
                                    Layout.preferredWidth: 48
                                    Layout.preferredHeight: 48
                                    source: result.modelData.avatar
                                    name: result.modelData.initial
                                }
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 0
                                    TvText {
                                        Layout.fillWidth: true
                                        role: "listTitle"
                                        color: TovanaTheme.textPrimary
                                        text: result.modelData.title
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                    }
                                    TvText {
                                        role: "listSubtitle"
                                        color: TovanaTheme.textSecondary
                                        text: result.modelData.subtitle
                                        textFormat: Text.PlainText
                                    }
                                }
                            }
                            MouseArea {
                                anchors.fill: parent
                                cursorShape: Qt.PointingHandCursor
                                onClicked: controller.search.openResult(result.index)
                            }
                            TvFocusRing { visible: result.activeFocus; radius: TovanaTheme.radius4 }
                        }
                    }
                    ColumnLayout {
                        objectName: "noResults"
                        width: parent.width
                        visible: searchColumn.answered && controller.search.results.length === 0
                                 && controller.search.matchingFriends.length === 0
                        spacing: TovanaTheme.space2
                        TvIcon {
                            Layout.alignment: Qt.AlignHCenter
                            Layout.topMargin: TovanaTheme.space8
                            name: "search_off"
                            size: 48
                            width: 48
                            height: 48
                            color: TovanaTheme.textSecondary
                        }
                        TvText {
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignHCenter
                            role: "listSubtitle"
                            color: TovanaTheme.textSecondary
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            text: "No users found matching\n@" + controller.search.text.trim()
                        }
                    }
                }
            }
        }
    }

    BaseDialog {
        id: declineDialog
        objectName: "declineDialog"
        dismissible: true
        property string requestId
        title: "Decline Request?"
        actions: [
            DialogAction {
                label: "Decline"
                isPrimary: true
                isDestructive: true
                onPressed: { declineDialog.done(true); controller.decline(declineDialog.requestId) }
            },
            DialogAction {
                label: "Cancel"
                isText: true
                onPressed: declineDialog.done(false)
            }
        ]
    }

    BaseDialog {
        id: cancelDialog
        objectName: "cancelDialog"
        dismissible: true
        property string requestId
        title: "Cancel Request?"
        actions: [
            DialogAction {
                label: "Cancel Request"
                isPrimary: true
                isDestructive: true
                onPressed: { cancelDialog.done(true); controller.cancelRequest(cancelDialog.requestId) }
            },
            DialogAction {
                label: "Keep"
                isText: true
                onPressed: cancelDialog.done(false)
            }
        ]
    }

    Popup {
        id: reportPopup
        objectName: "reportPopup"
        property string userId
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        focus: true
        padding: 0
        closePolicy: Popup.CloseOnEscape
        background: Item {}
        onClosed: reportDialog.controller.cancel()

        ReportUserDialog {
            id: reportDialog
            Connections {
                target: reportDialog.controller
                function onSubmitRequested(type, description) {
                    controller.submitReport(reportPopup.userId, reportDialog.controller.selectedReason, description)
                }
                function onClosed(submitted) { reportPopup.close() }
            }
        }
    }

    // A cancel or report on its way.
    Popup {
        focus: true
        objectName: "progressDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        visible: controller.busy
        modal: true
        closePolicy: Popup.NoAutoClose
        background: Item {}
        TvSpinner { diameter: 36; strokeWidth: 3 }
    }

    UserProfileSheet {
        id: profileSheet
        objectName: "profileSheet"
    }

    TvFileDialog {
        id: contactsFile
        place: FilePlaces.Documents
        title: "Choose your contacts (vCard)"
        nameFilters: ["vCard files (*.vcf *.vcard)"]
        onAccepted: controller.contacts.filePicked(selectedFile)
        onRejected: controller.contacts.pickCancelled()
    }
}
