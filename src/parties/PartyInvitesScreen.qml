import QtQuick
import QtQuick.Templates as T
import QtQuick.Layouts
import Tovana.Foundation
import Tovana.Design
import Tovana.Shell
import Tovana.Parties

// The party invitations that reached the person, newest first, each with
// its party's state; a live party someone else invited to can be joined.
Item {
    id: root

    readonly property alias controller: controller

    implicitWidth: 800
    implicitHeight: 600

    PartyInvitesController {
        id: controller
        services: AppServices
    }
    T.StackView.onActivated: controller.pageActivated()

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

    Item {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 56
        AppIconButton {
            objectName: "backButton"
            anchors.left: parent.left
            anchors.leftMargin: TovanaTheme.space2
            anchors.verticalCenter: parent.verticalCenter
            icon: "arrow_back"
            color: TovanaTheme.textPrimary
            toolTip: "Back"
            onPressed: AppNavigator.pop()
        }
        TvText {
            anchors.centerIn: parent
            text: "Party Invites"
            role: "barTitle"
            color: TovanaTheme.textPrimary
        }
        AppIconButton {
            objectName: "refreshButton"
            anchors.right: parent.right
            anchors.rightMargin: TovanaTheme.space2
            anchors.verticalCenter: parent.verticalCenter
            visible: !controller.loading && list.count > 0
            icon: "refresh"
            color: TovanaTheme.textPrimary
            toolTip: "Refresh"
            onPressed: controller.refresh()
        }
    }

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
        width: Math.min(parent.width - 2 * TovanaTheme.space6, TovanaTheme.formColumnWidth)
        visible: !controller.loading && list.count === 0
        spacing: TovanaTheme.space3
        TvText {
            Layout.alignment: Qt.AlignHCenter
            text: "🎉"
            color: TovanaTheme.textPrimary
            font.pixelSize: TovanaTheme.fontSize6xl
            lineHeightMode: Text.ProportionalHeight
            lineHeight: 1.0
        }
        TvText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: "No party invites yet"
            role: "sectionHeading"
            color: TovanaTheme.textPrimary
        }
        TvText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: "When someone invites you to a group video room, it will appear here."
            role: "bodySmall"
            color: TovanaTheme.textSecondary
        }
    }

    ListView {
        id: list
        objectName: "inviteList"
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: TovanaTheme.columnWidth(root.width, TovanaTheme.conversationColumnWidth)
        visible: !controller.loading && count > 0
        clip: true
        spacing: TovanaTheme.space3
        topMargin: TovanaTheme.space2
        bottomMargin: TovanaTheme.space4
        model: controller.invites
        // Pulled down past the top and let go: the list loads again.
        onDragEnded: if (contentY < -originY - 72) controller.refresh()

        header: Item {
            width: root.width
            height: root.controller.refreshing ? 40 : 0
            TvSpinner {
                anchors.centerIn: parent
                visible: root.controller.refreshing
                color: TovanaTheme.brand
            }
        }

        delegate: Item {
            id: card
            required property int index
            required property string emoji
            required property string title
            required property string subtitle
            required property string timeAgo
            required property string memberText
            required property string status
            required property string statusText
            required property string statusTone
            required property string action
            required property bool joining

            objectName: "inviteCard"
            width: ListView.view.width
            height: body.implicitHeight + 2 * TovanaTheme.space4

            TvGlassCard {
                anchors.fill: parent
                borderRadius: TovanaTheme.radius4
            }
            Rectangle {
                anchors.fill: parent
                radius: TovanaTheme.radius4
                color: "transparent"
                visible: card.status === "lobby"
                border.width: 1
                border.color: TovanaTheme.alpha(TovanaTheme.brand, 0.3)
            }

            ColumnLayout {
                id: body
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: TovanaTheme.space4
                spacing: TovanaTheme.space3

                RowLayout {
                    Layout.fillWidth: true
                    spacing: TovanaTheme.space3
                    TvText {
                        text: card.emoji
                        font.pixelSize: TovanaTheme.fontSize3xl
                        lineHeightMode: Text.ProportionalHeight
                        lineHeight: 1.0
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        TvText {
                            Layout.fillWidth: true
                            text: card.title
                            role: "listTitle"
                            color: TovanaTheme.textPrimary
                        }
                        TvText {
                            objectName: "inviteSubtitle"
                            Layout.fillWidth: true
                            text: card.subtitle
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            role: "listSubtitle"
                            color: TovanaTheme.textSecondary
                        }
                    }
                    TvText {
                        objectName: "inviteAge"
                        Layout.alignment: Qt.AlignTop
                        text: card.timeAgo
                        role: "caption"
                        color: TovanaTheme.textSecondary
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    spacing: TovanaTheme.space2

                    // Members as the invitation counted them.
                    Rectangle {
                        implicitWidth: members.implicitWidth + 2 * TovanaTheme.space2_5
                        implicitHeight: 28
                        radius: TovanaTheme.radius3_5
                        color: TovanaTheme.faintFill
                        TvText {
                            id: members
                            objectName: "memberChip"
                            anchors.centerIn: parent
                            text: "👥 " + card.memberText
                            role: "caption"
                            color: TovanaTheme.textSecondary
                        }
                    }
                    Rectangle {
                        implicitWidth: statusRow.implicitWidth + 2 * TovanaTheme.space2_5
                        implicitHeight: 28
                        radius: TovanaTheme.radius3_5
                        color: TovanaTheme.faintFill
                        Row {
                            id: statusRow
                            anchors.centerIn: parent
                            spacing: TovanaTheme.space1_5
                            Rectangle {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 8
                                height: 8
                                radius: 4
                                color: card.statusTone === "active" ? TovanaTheme.success
                                     : card.statusTone === "ended" ? TovanaTheme.danger : TovanaTheme.textTertiary
                            }
                            TvText {
                                objectName: "statusChip"
                                text: card.statusText
                                role: "caption"
                                color: TovanaTheme.textSecondary
                            }
                        }
                    }
                    Item { Layout.fillWidth: true }

                    TvButton {
                        objectName: "joinButton"
                        visible: card.action === "join"
                        Layout.preferredHeight: 36
                        Layout.preferredWidth: 96
                        Layout.maximumWidth: 96
                        Layout.fillWidth: false
                        size: TvButton.Small
                        label: "Join"
                        isLoading: card.joining
                        onPressed: root.controller.acceptInvite(card.index)
                    }
                    TvText {
                        objectName: "sentLabel"
                        visible: card.action === "sent"
                        text: "Sent"
                        font.italic: true
                        role: "bodySmall"
                        color: TovanaTheme.textSecondary
                    }
                    TvText {
                        objectName: "expiredLabel"
                        visible: card.action === "expired"
                        text: "Expired"
                        role: "label"
                        color: TovanaTheme.textSecondary
                    }
                }
            }
        }
    }
}
