import QtQuick
import Tovana.Design
import Tovana.Call

// One person of the call inside a layout. In a real meeting it follows that
// person's attendee; otherwise it shows the local camera preview, the
// person's picture or their initials.
Item {
    id: root

    property var participant: ({})
    property bool isLocal: false
    property bool isLarge: false
    property bool isRealMode: false
    property bool isVideoEnabled: true
    // The meeting platform, in a real meeting.
    property QtObject platform: null
    // Which remote attendee the tile follows: the entry's "attendeeId", else
    // the attendee at this position among the other attendees.
    property int remoteIndex: 0
    // Builds the local camera preview (mock tiles).
    property Component cameraPreview: null

    readonly property string name: CallViewGeometry.entryName(participant)
    readonly property bool micOn: CallViewGeometry.entryMicOn(participant)
    readonly property string content: CallViewGeometry.mockTileContent(participant, isLocal, isVideoEnabled)
    readonly property real cornerRadius: isLarge ? 0 : TovanaTheme.radius2

    Loader {
        anchors.fill: parent
        active: root.isRealMode
        sourceComponent: RealModeVideoTile {
            platform: root.platform
            isLocal: root.isLocal
            isLarge: root.isLarge
            attendeeId: root.participant && root.participant.attendeeId ? root.participant.attendeeId : ""
            remoteIndex: root.remoteIndex
        }
    }

    Rectangle {
        objectName: "mockTile"
        visible: !root.isRealMode
        anchors.fill: parent
        radius: root.cornerRadius
        color: TovanaTheme.cameraPanel
        clip: true

        Loader {
            anchors.fill: parent
            active: !root.isRealMode && root.content === "camera" && root.cameraPreview !== null
            sourceComponent: root.cameraPreview
        }
        Image {
            id: picture
            anchors.fill: parent
            visible: root.content === "picture" && status === Image.Ready
            source: !root.isRealMode && root.content === "picture" ? root.participant.imageUrl : ""
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
        }
        TvSpinner {
            diameter: 24
            anchors.centerIn: parent
            visible: root.content === "picture" && picture.status === Image.Loading
        }
        VideoPlaceholder {
            objectName: "placeholder"
            anchors.fill: parent
            visible: root.content === "placeholder" || (root.content === "picture" && picture.status === Image.Error)
                     || (root.content === "camera" && root.cameraPreview === null)
            name: root.name
        }
    }

    Rectangle {
        objectName: "muteBadge"
        visible: !root.micOn
        x: 8
        y: 8
        width: 28
        height: 28
        radius: 14
        color: TovanaTheme.blackAt(0.6)
        CallIcon {
            anchors.centerIn: parent
            width: 14
            height: 14
            name: "mic_off"
            color: TovanaTheme.danger
        }
    }
}
