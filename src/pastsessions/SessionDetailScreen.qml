import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovana.Design
import Tovana.Foundation
import Tovana.InCall
import Tovana.PastSessions
import Tovana.Shell

// One past video session from the match history: the partner or the group,
// friend requests, report and block of a partner, and the "Conversation" and
// "Clips" tabs. The clips tab is made the first time it is chosen.
Item {
    id: root

    // The navigation arguments (see SessionDetailController).
    property var item
    property string roomId
    property bool isFriend: false
    property bool isPending: false
    property var friendStatusMap: ({})
    property var pendingStatusMap: ({})
    property QtObject history: null
    readonly property SessionDetailController controller: detail

    implicitWidth: 400
    implicitHeight: 640

    SessionDetailController {
        id: detail
        services: AppServices
        onNotice: (text, tone) => {
            if (tone === "error")
                TvSnackBar.error(text)
            else
                TvSnackBar.success(text)
        }
        onCloseRequested: AppNavigator.pop()
    }

    Component.onCompleted: {
        detail.arguments = {
            "item": root.item, "roomId": root.roomId, "isFriend": root.isFriend, "isPending": root.isPending,
            "friendStatusMap": root.friendStatusMap, "pendingStatusMap": root.pendingStatusMap,
            "history": root.history
        }
        detail.open()
    }
    Component.onDestruction: detail.close()

    TvScaffoldSheet {
        id: page
        anchors.fill: parent
        title: detail.isGroup ? detail.title : "Session"
        // The sheet is not the page the stack holds, so it cannot pop itself.
        onBack: AppNavigator.pop()

        Flickable {
            anchors.fill: parent
            contentHeight: column.implicitHeight + 2 * TovanaTheme.space4
            clip: true
            ScrollBar.vertical: ScrollBar {}

            ColumnLayout {
                id: column
                x: Math.max(TovanaTheme.space4, (parent.width - width) / 2)
                y: TovanaTheme.space4
                width: Math.min(root.width - 2 * TovanaTheme.space4, TovanaTheme.conversationColumnWidth)
                spacing: TovanaTheme.space3

                // The partner or the group.
                Rectangle {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: 80
                    Layout.preferredHeight: 80
                    radius: 40
                    color: TovanaTheme.avatarFallbackBg
                    border.width: 3
                    border.color: detail.friendState === "friend" && !detail.isGroup
                                  ? TovanaTheme.translucent(TovanaTheme.success, 0.3)
                                  : TovanaTheme.translucent(TovanaTheme.brand, 0.2)
                    clip: true
                    Image {
                        anchors.fill: parent
                        anchors.margins: 3
                        visible: detail.avatarUrl !== ""
                        source: detail.avatarUrl
                        fillMode: Image.PreserveAspectCrop
                        asynchronous: true
                    }
                    TvIcon {
                        anchors.centerIn: parent
                        visible: detail.avatarUrl === ""
                        name: "person_outline"
                        color: TovanaTheme.textSecondary
                        size: 40
                    }
                }
                TvText {
                    objectName: "detailTitle"
                    Layout.alignment: Qt.AlignHCenter
                    role: "sectionHeading"
                    color: TovanaTheme.textPrimary
                    textFormat: Text.PlainText
                    text: detail.title
                }
                TvText {
                    objectName: "summaryLine"
                    Layout.alignment: Qt.AlignHCenter
                    role: "bodySmall"
                    color: TovanaTheme.textSecondary
                    text: detail.summaryLine
                }
                TvText {
                    Layout.alignment: Qt.AlignHCenter
                    role: "caption"
                    color: TovanaTheme.textSecondary
                    text: detail.dateLine
                }

                // The partner's actions.
                RowLayout {
                    visible: !detail.isGroup
                    Layout.alignment: Qt.AlignHCenter
                    spacing: TovanaTheme.space2
                    TvButton {
                        objectName: "friendButton"
                        label: detail.friendState === "friend" ? "Friends"
                             : detail.friendState === "pending" ? "Request Pending" : "Add as Friend"
                        enabled: detail.friendState === "none" && !detail.busy
                        onPressed: detail.sendFriendRequest()
                    }
                    TvButton {
                        objectName: "reportButton"
                        label: "Report"
                        variant: TvButton.Outline
                        enabled: !detail.busy
                        onPressed: reportPopup.open()
                    }
                    TvButton {
                        objectName: "blockButton"
                        label: "Block"
                        variant: TvButton.Outline
                        enabled: !detail.busy
                        onPressed: blockDialog.open()
                    }
                }

                // The group's participants, each with its own action.
                GlassCard {
                    visible: detail.isGroup
                    Layout.fillWidth: true
                    padding: TovanaTheme.space4
                    implicitHeight: visible ? participantsColumn.implicitHeight + 2 * padding : 0
                    ColumnLayout {
                        id: participantsColumn
                        width: parent.width
                        spacing: TovanaTheme.space2
                        TvText { role: "listTitle"; color: TovanaTheme.textPrimary; text: "Participants" }
                        Repeater {
                            model: detail.participants
                            delegate: RowLayout {
                                id: participantRow
                                required property var modelData
                                Layout.fillWidth: true
                                spacing: TovanaTheme.space2_5
                                Rectangle {
                                    Layout.preferredWidth: 40
                                    Layout.preferredHeight: 40
                                    radius: 20
                                    color: TovanaTheme.avatarFallbackBg
                                    clip: true
                                    Image {
                                        anchors.fill: parent
                                        visible: participantRow.modelData.avatarUrl !== ""
                                        source: participantRow.modelData.avatarUrl
                                        fillMode: Image.PreserveAspectCrop
                                        asynchronous: true
                                    }
                                }
                                TvText {
                                    Layout.fillWidth: true
                                    color: TovanaTheme.textPrimary
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    text: participantRow.modelData.name
                                }
                                TvButton {
                                    size: TvButton.Small
                                    variant: participantRow.modelData.state === "none" ? TvButton.Primary : TvButton.Outline
                                    label: participantRow.modelData.state === "friend" ? "Friends"
                                         : participantRow.modelData.state === "pending" ? "Pending" : "Add"
                                    enabled: participantRow.modelData.state === "none" && !detail.busy
                                    onPressed: root.controller.sendFriendRequest(participantRow.modelData.userId)
                                }
                            }
                        }
                    }
                }

                // The tabs.
                RowLayout {
                    Layout.fillWidth: true
                    spacing: TovanaTheme.space2
                    Repeater {
                        model: ["Conversation", "Clips"]
                        delegate: TvButton {
                            required property string modelData
                            required property int index
                            objectName: "tab" + modelData
                            Layout.fillWidth: true
                            label: modelData
                            variant: root.controller.currentTab === index ? TvButton.Primary : TvButton.Outline
                            onPressed: root.controller.selectTab(index)
                        }
                    }
                }

                ConversationTab {
                    objectName: "conversationTab"
                    Layout.fillWidth: true
                    visible: detail.currentTab === 0
                    room: detail.room
                }
                Loader {
                    objectName: "clipsTabLoader"
                    Layout.fillWidth: true
                    active: detail.clipsTabVisited
                    visible: detail.currentTab === 1
                    sourceComponent: ClipsTab {
                        room: root.controller.room
                        partnerUserId: root.controller.partnerUserId
                    }
                }
            }
        }
    }

    // A request in flight: nothing else can be tapped.
    Popup {
        objectName: "progressDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        visible: detail.busy
        closePolicy: Popup.NoAutoClose
        background: Item {}
        TvSpinner { diameter: 40; strokeWidth: 3 }
    }

    BaseDialog {
        id: blockDialog
        objectName: "blockDialog"
        dismissible: true
        title: "Block User?"
        message: detail.blockQuestion
        actions: [
            DialogAction {
                label: "Cancel"
                onPressed: blockDialog.done(false)
            },
            DialogAction {
                label: "Block"
                isPrimary: true
                isDestructive: true
                onPressed: {
                    blockDialog.done(true)
                    detail.blockPartner()
                }
            }
        ]
    }

    Popup {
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
            Component.onCompleted: detail.attachReportDialog(reportDialog.controller)
            Connections {
                target: reportDialog.controller
                function onClosed(submitted) { reportPopup.close() }
            }
        }
    }
}
