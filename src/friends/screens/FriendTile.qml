import QtQuick
import QtQuick.Layouts
import Tovana.Design
import Tovana.Messages

// One friend: the row opens the profile, the chat icon the conversation.
TvGlassCard {
    id: root

    // "userId", "name", "avatar", "initial".
    property var friend: ({})

    signal openProfile()
    signal openChat()

    objectName: "friendTile"
    borderRadius: TovanaTheme.radius4
    implicitHeight: 64
    activeFocusOnTab: true
    Keys.onReturnPressed: root.openProfile()

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: { Haptics.light(); root.openProfile() }
    }
    RowLayout {
        anchors.fill: parent
        anchors.margins: TovanaTheme.space3
        spacing: TovanaTheme.space3
        DmAvatar {
            Layout.preferredWidth: 48
            Layout.preferredHeight: 48
            source: root.friend.avatar || ""
            name: root.friend.initial || "?"
        }
        TvText {
            Layout.fillWidth: true
            role: "listTitle"
            color: TovanaTheme.textPrimary
            text: root.friend.name || ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
        }
        AppIconButton {
            objectName: "chatButton"
            enabled: (root.friend.userId || "").length > 0
            icon: "chat_bubble_outline"
            color: TovanaTheme.brand
            toolTip: "Message"
            onPressed: { Haptics.light(); root.openChat() }
        }
    }
    TvFocusRing { visible: root.activeFocus; radius: TovanaTheme.radius4 }
}
