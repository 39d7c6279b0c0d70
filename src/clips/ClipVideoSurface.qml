import QtQuick
import Tovana.Design

// Where a clip's picture is drawn, fitted in the item (a painted surface
// under the software scene graph). `sinkReady` fires when the sink
// to hand the player exists.
Item {
    id: root

    readonly property var videoSink: surface.videoSink

    signal sinkReady()
    // The surface's sink comes once the surface has chosen how to draw.
    onVideoSinkChanged: if (videoSink) root.sinkReady()

    TvVideoSurface {
        id: surface
        anchors.fill: parent
        // A clip is seen whole: a square one in a wide window is not cut.
        fit: true
    }
}
