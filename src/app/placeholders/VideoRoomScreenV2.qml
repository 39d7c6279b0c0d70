import QtQuick
import Tovana.Design

PlaceholderPage {
    property string roomId
    property string token
    property var matchedUserId
    property var partnerName
    property bool partnerIsVerified: false
    property bool isPrivateRoom: false
    property var interests
    property bool isGroupRoom: false
    property bool isBibleStudy: false
    property bool isTeamMode: false
    property int participantCount: 2
    objectName: "videoRoomScreen"
    title: "Video call"
    subtitle: roomId.length === 0 ? "Practice call"
              : isGroupRoom ? "Group room with " + participantCount + " people"
              : "Call with " + (partnerName ? partnerName : "Someone")
}
