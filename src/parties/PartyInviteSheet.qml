import QtQuick
import QtQuick.Layouts
import Tovana.Foundation
import Tovana.Design
import Tovana.Call
import Tovana.Parties

// The invite sheet's body: the friends to invite (each once), filtered by
// the search, and the party's join link to copy or share.
Item {
    id: root
    objectName: "partyInviteSheet"

    property string token
    property string partyId
    property string shareCode
    property var invitedUserIds: []
    readonly property alias controller: controller
    // 0: Friends, 1: Share Link.
    property int tab: 0

    signal invited(string userId)

    implicitWidth: 480
    implicitHeight: 560

    PartyInviteSheetController {
        id: controller
        services: AppServices
        token: root.token
        partyId: root.partyId
        shareCode: root.shareCode
        invitedUserIds: root.invitedUserIds
        onInvited: (userId) => root.invited(userId)
    }
    Component.onCompleted: controller.start()
    Component.onDestruction: controller.dispose()

    Rectangle {
        anchors.fill: parent
        color: TovanaTheme.modalBg
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: TovanaTheme.space4
        anchors.rightMargin: TovanaTheme.space4
        anchors.bottomMargin: TovanaTheme.space4
        spacing: TovanaTheme.space3

        TvText {
            Layout.alignment: Qt.AlignHCenter
            text: "Invite to Party"
            font.pixelSize: TovanaTheme.fontSize3xl
            font.bold: true
            color: TovanaTheme.textPrimary
        }

        // The search filters the friends only.
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 44
            radius: TovanaTheme.radius3
            color: TovanaTheme.inputFill
            TvIcon {
                id: searchIcon
                anchors.left: parent.left
                anchors.leftMargin: TovanaTheme.space3
                anchors.verticalCenter: parent.verticalCenter
                name: "search"
                size: 20
                width: 20
                height: 20
                color: TovanaTheme.textTertiary
            }
            TextInput {
                id: search
                objectName: "searchField"
                anchors.left: searchIcon.right
                anchors.right: parent.right
                anchors.leftMargin: TovanaTheme.space2
                anchors.rightMargin: TovanaTheme.space3
                anchors.verticalCenter: parent.verticalCenter
                font.pixelSize: TovanaTheme.fontSizeLg
                color: TovanaTheme.textPrimary
                selectByMouse: true
                clip: true
                onTextChanged: controller.searchQuery = text
                TvText {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: search.text.length === 0
                    text: "Search..."
                    font.pixelSize: TovanaTheme.fontSizeLg
                    color: TovanaTheme.textHint
                }
            }
        }

        // The two tabs.
        RowLayout {
            Layout.fillWidth: true
            spacing: 0
            Repeater {
                model: ["Friends", "Share Link"]
                delegate: Item {
                    id: tabButton
                    required property string modelData
                    required property int index
                    objectName: "tab" + index
                    Layout.fillWidth: true
                    implicitHeight: 40
                    TvText {
                        anchors.centerIn: parent
                        text: tabButton.modelData
                        font.pixelSize: TovanaTheme.fontSizeMd
                        font.weight: root.tab === tabButton.index ? Font.DemiBold : Font.Normal
                        color: root.tab === tabButton.index ? TovanaTheme.textPrimary : TovanaTheme.textSecondary
                    }
                    Rectangle {
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        height: 2
                        color: root.tab === tabButton.index ? TovanaTheme.brand : TovanaTheme.divider
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.tab = tabButton.index
                    }
                    TvButtonFeedback {
                        radius: 0
                        veilColor: TovanaTheme.faintFill
                        onActivated: root.tab = tabButton.index
                    }
                }
            }
        }

        // Friends.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: root.tab === 0

            TvSpinner {
                anchors.centerIn: parent
                visible: controller.isLoadingFriends
                diameter: 28
            }
            ListView {
                id: friendList
                objectName: "friendList"
                anchors.fill: parent
                visible: !controller.isLoadingFriends && controller.hasFriends
                clip: true
                spacing: TovanaTheme.space2
                model: controller.friends
                delegate: PartyFriendRow {
                    required property var modelData
                    width: friendList.width
                    friend: modelData
                    onPressed: controller.inviteFriend(modelData.userId, modelData.displayName)
                }
            }
            Column {
                objectName: "noFriends"
                anchors.centerIn: parent
                visible: !controller.isLoadingFriends && !controller.hasFriends
                spacing: TovanaTheme.space2
                CallIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 48
                    height: 48
                    name: "person"
                    color: TovanaTheme.textTertiary
                }
                TvText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "No friends yet"
                    font.pixelSize: TovanaTheme.fontSizeLg
                    color: TovanaTheme.textPrimary
                }
                TvText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Invite contacts via the Contacts tab!"
                    font.pixelSize: TovanaTheme.fontSizeMd
                    color: TovanaTheme.textSecondary
                }
            }
        }

        // Share Link.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: root.tab === 1

            TvText {
                objectName: "noShareCode"
                anchors.centerIn: parent
                visible: controller.shareLink.length === 0
                text: "Share code not available yet..."
                font.pixelSize: TovanaTheme.fontSizeMd
                color: TovanaTheme.textSecondary
            }
            ColumnLayout {
                anchors.centerIn: parent
                width: parent.width
                visible: controller.shareLink.length > 0
                spacing: TovanaTheme.space3
                TvText {
                    Layout.alignment: Qt.AlignHCenter
                    text: "Share this link to invite anyone"
                    font.pixelSize: TovanaTheme.fontSize2xl
                    font.weight: Font.DemiBold
                    color: TovanaTheme.textPrimary
                }
                TvText {
                    Layout.alignment: Qt.AlignHCenter
                    text: "They can join from their phone or web browser"
                    font.pixelSize: TovanaTheme.fontSizeMd
                    color: TovanaTheme.textSecondary
                }
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: 48
                    radius: TovanaTheme.radius3
                    color: TovanaTheme.faintFill
                    border.width: 1
                    border.color: TovanaTheme.outlineBorder
                    TvText {
                        objectName: "shareLinkText"
                        anchors.left: parent.left
                        anchors.right: copyIcon.left
                        anchors.leftMargin: TovanaTheme.space3
                        anchors.rightMargin: TovanaTheme.space2
                        anchors.verticalCenter: parent.verticalCenter
                        text: controller.shareLink
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: TovanaTheme.fontSizeMd
                        color: TovanaTheme.textPrimary
                    }
                    AppIconButton {
                        id: copyIcon
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        icon: controller.copied ? "check_circle" : "content_copy"
                        color: controller.copied ? TovanaTheme.success : TovanaTheme.textPrimary
                        toolTip: "Copy link"
                        onPressed: controller.copyLink()
                    }
                }
                PartyGradientButton {
                    objectName: "copyLinkButton"
                    Layout.fillWidth: true
                    label: controller.copied ? "Copied!" : "Copy Link"
                    onPressed: controller.copyLink()
                }
                TvButton {
                    objectName: "shareButton"
                    Layout.fillWidth: true
                    variant: TvButton.Outline
                    label: "Share"
                    onPressed: controller.share()
                }
            }
        }
    }
}
