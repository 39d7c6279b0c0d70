import QtQuick
import QtMultimedia
import Tovana.Design

// Where a camera's or a call's picture is drawn, cropped to cover the item
// (or fitted in it): a VideoOutput, or under the software scene graph (where
// a VideoOutput draws nothing) a painted surface. Hand `videoSink`, or the
// item itself, to what delivers the frames.
Item {
    id: root

    readonly property QtObject videoSink: surface.item ? surface.item.videoSink : null // qmllint disable type
    // Fit the whole picture in instead of cropping it to cover the item.
    property bool fit: false

    Loader {
        id: surface
        anchors.fill: parent
        sourceComponent: GraphicsInfo.api === GraphicsInfo.Software ? painted : output
    }
    Component {
        id: output
        VideoOutput {
            fillMode: root.fit ? VideoOutput.PreserveAspectFit : VideoOutput.PreserveAspectCrop
        }
    }
    Component {
        id: painted
        PaintedVideoSurface {
            objectName: "paintedVideo"
            fit: root.fit
        }
    }
}
