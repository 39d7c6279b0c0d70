import QtQuick
import Tovana.Design

PlaceholderPage {
    property string channelId
    property string contactName
    property string avatarUrl
    property bool isOnline: false
    property var channelArn
    property bool isGroup: false
    property var memberCount
    property string otherUserId
    title: "Conversation"
    subtitle: contactName.length > 0 ? contactName : "Direct message"
}
