import QtQuick
import QtQuick.Shapes

// Four corner brackets: pointing out to enter full screen, in to leave it.
Shape {
    id: root

    property bool exit: false
    property color color: "white"
    property real size: 14

    width: size
    height: size
    layer.enabled: true
    layer.samples: 4

    // One bracket per corner, on a 24-unit grid: (x, y) is the corner and
    // (dx, dy) the direction its arms run.
    component Bracket: ShapePath {
        id: bracket
        property real cx
        property real cy
        property real dx
        property real dy
        readonly property real unit: root.size / 24
        strokeColor: root.color
        strokeWidth: Math.max(1.5, 2.4 * unit)
        fillColor: "transparent"
        capStyle: ShapePath.RoundCap
        joinStyle: ShapePath.RoundJoin
        startX: (cx + dx * 6) * unit; startY: cy * unit
        PathLine { x: bracket.cx * bracket.unit; y: bracket.cy * bracket.unit }
        PathLine { x: bracket.cx * bracket.unit; y: (bracket.cy + bracket.dy * 6) * bracket.unit }
    }

    // Entering: the corners sit at the edges and the arms run inward;
    // leaving: the corners sit inside and the arms run out.
    Bracket { cx: root.exit ? 9 : 4; cy: root.exit ? 9 : 4; dx: root.exit ? -1 : 1; dy: root.exit ? -1 : 1 }
    Bracket { cx: root.exit ? 15 : 20; cy: root.exit ? 9 : 4; dx: root.exit ? 1 : -1; dy: root.exit ? -1 : 1 }
    Bracket { cx: root.exit ? 9 : 4; cy: root.exit ? 15 : 20; dx: root.exit ? -1 : 1; dy: root.exit ? 1 : -1 }
    Bracket { cx: root.exit ? 15 : 20; cy: root.exit ? 15 : 20; dx: root.exit ? 1 : -1; dy: root.exit ? 1 : -1 }
}
