import QtQuick
import Tovana.Design

// One friend in the invite sheet: the avatar, the name and the invitation's
// state (the chip, a spinner while it goes, a check once sent).
Item {
    id: root

    // One entry of PartyInviteSheetController.friends.
    property var friend: ({})
    readonly property bool invited: friend.state === "invited"
    readonly property bool inviting: friend.state === "inviting"

    signal pressed()

    implicitHeight: 64

    Rectangle {
        anchors.fill: parent
        radius: TovanaTheme.radius3
        color: root.invited ? TovanaTheme.alpha(TovanaTheme.success, 0.1) : TovanaTheme.faintFill
        border.width: 1
        border.color: root.invited ? TovanaTheme.alpha(TovanaTheme.success, 0.3) : TovanaTheme.cardBorder
    }
    Rectangle {
        id: avatar
        anchors.left: parent.left
        anchors.leftMargin: TovanaTheme.space3
        anchors.verticalCenter: parent.verticalCenter
        width: 44
        height: 44
        radius: width / 2
        clip: true
        color: TovanaTheme.avatarFallbackBg
        TvText {
            anchors.centerIn: parent
            visible: picture.status !== Image.Ready
            text: root.friend.initial || "?"
            textFormat: Text.PlainText
            font.pixelSize: TovanaTheme.fontSize2xl
            font.bold: true
            color: TovanaTheme.textPrimary
        }
        Image {
            id: picture
            anchors.fill: parent
            fillMode: Image.PreserveAspectCrop
            source: root.friend.avatarUrl || ""
            asynchronous: true
            visible: status === Image.Ready
        }
    }
    TvText {
        objectName: "friendName"
        anchors.left: avatar.right
        anchors.right: state.left
        anchors.leftMargin: TovanaTheme.space3
        anchors.rightMargin: TovanaTheme.space3
        anchors.verticalCenter: parent.verticalCenter
        text: root.friend.displayName || ""
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: TovanaTheme.fontSizeLg
        font.weight: Font.Medium
        color: TovanaTheme.textPrimary
    }
    Item {
        id: state
        anchors.right: parent.right
        anchors.rightMargin: TovanaTheme.space3
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(chip.width, 28)
        height: 32
        TvSpinner {
            anchors.centerIn: parent
            visible: root.inviting
            diameter: 18
        }
        TvIcon {
            anchors.centerIn: parent
            visible: root.invited
            name: "check_circle"
            size: 24
            width: 24
            height: 24
            color: TovanaTheme.success
        }
        Rectangle {
            id: chip
            objectName: "inviteChip"
            anchors.centerIn: parent
            visible: !root.invited && !root.inviting
            width: chipText.implicitWidth + TovanaTheme.space6
            height: 30
            radius: TovanaTheme.radius5
            color: TovanaTheme.alpha(TovanaTheme.brand, 0.2)
            border.width: 1
            border.color: TovanaTheme.alpha(TovanaTheme.brand, 0.5)
            TvText {
                id: chipText
                anchors.centerIn: parent
                text: "Invite"
                font.pixelSize: TovanaTheme.fontSizeSm
                font.weight: Font.DemiBold
                color: TovanaTheme.textPrimary
            }
        }
    }
    MouseArea {
        anchors.fill: parent
        enabled: !root.invited && !root.inviting
        cursorShape: Qt.PointingHandCursor
        onClicked: root.pressed()
    }
    TvButtonFeedback {
        radius: TovanaTheme.radius3
        veilColor: TovanaTheme.faintFill
        toolTip: root.invited ? "" : "Invite"
        onActivated: if (!root.invited && !root.inviting) root.pressed()
    }
}
