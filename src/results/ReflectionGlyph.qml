import QtQuick
import QtQuick.Shapes

// The reflection card's own glyphs on a 24-unit grid, filled in one colour:
// "heart" (the thank-you) and "shield" (a safety concern).
Shape {
    id: root

    property string name: "heart"
    property color color: "white"
    property real size: 24

    width: size
    height: size
    layer.enabled: true
    layer.samples: 4

    ShapePath {
        strokeWidth: -1
        fillColor: root.color
        scale: Qt.size(root.size / 24, root.size / 24)
        PathSvg {
            path: root.name === "shield"
                  // A crest, flat along the top and coming to a point below,
                  // with a tick cut through it.
                  ? "M12 2 L20 5 V11 C20 16 16.6 20.2 12 22 C7.4 20.2 4 16 4 11 V5 Z "
                    + "M10.6 15.6 L16.9 9.3 L15.5 7.9 L10.6 12.8 L8.5 10.7 L7.1 12.1 Z"
                  // Two lobes meeting in a point at the bottom.
                  : "M12 20.8 C5.3 15.2 2.2 12.2 2.2 8.4 C2.2 5.4 4.5 3.2 7.4 3.2 C9.1 3.2 10.8 4 12 5.4 "
                    + "C13.2 4 14.9 3.2 16.6 3.2 C19.5 3.2 21.8 5.4 21.8 8.4 C21.8 12.2 18.7 15.2 12 20.8 Z"
        }
    }
}
