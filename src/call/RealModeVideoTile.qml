import QtQuick
import QtMultimedia
import Tovana.Design
import Tovana.Call

// One attendee of the meeting: their video through the meeting platform, or
// why there is none yet. The video output is rebuilt only when the
// attendee's tile id or video flag changes.
Rectangle {
    id: root

    property QtObject platform: null
    property bool isLocal: false
    property string attendeeId: ""
    property int remoteIndex: 0
    property bool isLarge: false

    readonly property alias source: tileSource

    color: TovanaTheme.cameraBacking
    radius: isLarge ? 0 : TovanaTheme.radius2
    clip: true

    MeetingTileSource {
        id: tileSource
        platform: root.platform
        isLocal: root.isLocal
        attendeeId: root.attendeeId
        remoteIndex: root.remoteIndex
        videoSink: videoLoader.item ? videoLoader.item.videoSink : null // qmllint disable type
    }

    Loader {
        id: videoLoader
        active: tileSource.hasVideo
        anchors.centerIn: parent
        width: cover.width > 0 ? cover.width : parent.width
        height: cover.height > 0 ? cover.height : parent.height
        readonly property size cover: CallViewGeometry.videoCoverSize(root.width, root.height, tileSource.aspectRatio)
        // The software scene graph cannot draw a VideoOutput.
        sourceComponent: GraphicsInfo.api === GraphicsInfo.Software ? paintedSurface : videoOutput
    }
    Component {
        id: videoOutput
        VideoOutput {
            objectName: root.isLocal ? "video_" + tileSource.tileId : "partner_" + tileSource.tileId
            fillMode: VideoOutput.PreserveAspectCrop
        }
    }
    Component {
        id: paintedSurface
        PaintedVideoSurface {
            objectName: root.isLocal ? "video_" + tileSource.tileId : "partner_" + tileSource.tileId
        }
    }

    Column {
        objectName: "tilePlaceholder"
        visible: !tileSource.hasVideo
        anchors.centerIn: parent
        spacing: TovanaTheme.space2
        CallIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 48
            height: 48
            name: tileSource.placeholderIcon
            color: TovanaTheme.whiteAt(0.7)
        }
        Text {
            objectName: "placeholderText"
            anchors.horizontalCenter: parent.horizontalCenter
            text: tileSource.placeholderText
            textFormat: Text.PlainText
            color: TovanaTheme.whiteAt(0.7)
            font.pixelSize: TovanaTheme.fontSizeMd
        }
    }
}
