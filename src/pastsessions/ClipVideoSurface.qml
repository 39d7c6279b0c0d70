import QtQuick
import QtMultimedia
import Tovana.Call

// Where a clip's picture is drawn, cropped to cover the item: a VideoOutput,
// or under the software scene graph (where VideoOutput draws nothing) a
// painted surface. `sinkReady` fires when the sink to hand the player exists.
Item {
    id: root

    readonly property var videoSink: surface.item ? surface.item.videoSink : null // qmllint disable type

    signal sinkReady()

    Loader {
        id: surface
        anchors.fill: parent
        sourceComponent: GraphicsInfo.api === GraphicsInfo.Software ? painted : output
        onLoaded: root.sinkReady()
    }
    Component {
        id: output
        VideoOutput {
            fillMode: VideoOutput.PreserveAspectCrop
        }
    }
    Component {
        id: painted
        PaintedVideoSurface {}
    }
}
