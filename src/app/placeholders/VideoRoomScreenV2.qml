import QtQuick
import Tovana.Design

PlaceholderPage {
    property string roomId
    property string partnerName
    property bool isGroupRoom: false
    property var arguments: ({})
    objectName: "videoRoomScreen"
    title: "Video call"
    subtitle: roomId.length > 0
              ? (isGroupRoom ? "Group room " : "Room ") + roomId + (partnerName.length > 0 ? " with " + partnerName : "")
              : "Practice call"
}
