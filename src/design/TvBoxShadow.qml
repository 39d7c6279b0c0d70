import QtQuick
import Tovana.Design

// Box shadows behind a rounded rectangle of this item's size; `shadows` is a
// list of {color, offsetX, offsetY, blurRadius, spread} as the theme gives them.
Item {
    id: root

    property var shadows: []
    property real radius: 0

    BoxShadowPainter {
        id: painter
        anchors.fill: parent
        anchors.margins: -extent
        visible: root.shadows.length > 0
        shadows: root.shadows
        radius: root.radius
    }
}
