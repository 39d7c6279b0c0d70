import QtQuick
import Tovana.Design

// A circular progress spinner: a three-quarter arc turning steadily.
Item {
    id: root

    property color color: TovanaTheme.brand
    property real strokeWidth: 2
    property real diameter: 20

    readonly property bool turning: visible && ActivityMonitor.windowShown

    implicitWidth: diameter
    implicitHeight: diameter

    Canvas {
        id: arc
        anchors.fill: parent
        antialiasing: true
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            ctx.lineWidth = root.strokeWidth
            ctx.lineCap = "round"
            ctx.strokeStyle = root.color
            const r = Math.min(width, height) / 2 - root.strokeWidth / 2
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, r, 0, Math.PI * 1.5, false)
            ctx.stroke()
        }
        Connections {
            target: root
            function onColorChanged() { arc.requestPaint() }
            function onStrokeWidthChanged() { arc.requestPaint() }
        }

        RotationAnimator on rotation {
            objectName: "smoothTurn"
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            // It shows work under way, so it turns while that work runs, but
            // not in a window nobody can see.
            running: root.turning && !SceneRenderer.softwareRasterised
        }
        // Where the processor rasterises, each frame of a smooth turn redraws
        // the whole window: the arc steps twelve times a turn instead.
        Timer {
            objectName: "steppedTurn"
            interval: 75
            repeat: true
            running: root.turning && SceneRenderer.softwareRasterised
            onTriggered: arc.rotation = (arc.rotation + 30) % 360
        }
    }
}
