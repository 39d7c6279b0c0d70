import QtQuick
import Qt5Compat.GraphicalEffects
import Tovana.Design

// The person's own camera, mirrored like a looking glass: a small tile at
// the bottom right that a tap grows to the whole screen and back.
Item {
    id: root

    required property var controller
    // Kept by the screen, so that the choice survives the view's rebuilds.
    property bool expanded: false

    signal toggled()

    readonly property real tileWidth: 100
    readonly property real tileHeight: 140
    readonly property real edge: 16
    readonly property real aboveBottom: 90

    x: expanded ? 0 : parent.width - tileWidth - edge
    y: expanded ? 0 : parent.height - tileHeight - aboveBottom
    width: expanded ? parent.width : tileWidth
    height: expanded ? parent.height : tileHeight

    Behavior on x { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }
    Behavior on y { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }
    Behavior on width { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }
    Behavior on height { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }

    readonly property real cornerRadius: expanded ? 0 : 16

    function attachPreview() {
        if (root.controller)
            root.controller.attachMirrorPreview(preview)
    }
    onControllerChanged: attachPreview()

    RectangularGlow {
        anchors.fill: frame
        anchors.topMargin: 4
        anchors.bottomMargin: -4
        visible: !root.expanded
        glowRadius: 10
        cornerRadius: root.cornerRadius + glowRadius
        color: TovanaTheme.blackAt(0.3)
    }

    Item {
        id: frame
        anchors.fill: parent
        // The software scene graph draws no shader effects: square corners there.
        layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
        layer.effect: OpacityMask {
            maskSource: Rectangle { width: frame.width; height: frame.height; radius: root.cornerRadius }
        }
        Rectangle { anchors.fill: parent; color: TovanaTheme.cameraBacking }
        TvVideoSurface {
            id: preview
            objectName: "mirrorPreview"
            anchors.fill: parent
            // Left and right swapped, as people expect to see themselves.
            transform: Scale { origin.x: preview.width / 2; xScale: -1 }
            // The surface's sink can come after it is complete.
            Component.onCompleted: root.attachPreview()
            onVideoSinkChanged: root.attachPreview()
        }
    }

    Rectangle {
        anchors.fill: parent
        visible: !root.expanded
        color: "transparent"
        radius: root.cornerRadius
        border.width: 2
        border.color: TovanaTheme.cardBorder
    }

    // The hint: enter full screen on the tile, leave it on the whole screen.
    Rectangle {
        objectName: "mirrorHint"
        anchors.horizontalCenter: root.expanded ? undefined : parent.horizontalCenter
        anchors.bottom: root.expanded ? undefined : parent.bottom
        anchors.bottomMargin: 6
        anchors.right: root.expanded ? parent.right : undefined
        anchors.top: root.expanded ? parent.top : undefined
        anchors.rightMargin: 16
        anchors.topMargin: 16
        width: glyph.width + (root.expanded ? 16 : 12)
        height: glyph.height + (root.expanded ? 16 : 4)
        radius: root.expanded ? width / 2 : 8
        color: TovanaTheme.blackAt(0.5)
        FullScreenGlyph {
            id: glyph
            anchors.centerIn: parent
            exit: root.expanded
            size: root.expanded ? 22 : 14
        }
    }

    TapHandler {
        onTapped: {
            Haptics.light()
            root.toggled()
        }
    }
}
