import QtQuick
import QtQuick.Templates as T
import Tovana.Design

// A white surface, slightly raised, with corners rounded by 12.
T.Pane {
    id: root

    implicitWidth: Math.max(implicitBackgroundWidth, contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight, contentHeight + topPadding + bottomPadding)

    background: Item {
        TvBoxShadow {
            anchors.fill: parent
            radius: TovanaTheme.radius3
            shadows: [
                { color: TovanaTheme.blackAt(0.14), offsetX: 0, offsetY: 1, blurRadius: 5, spread: 0 },
                { color: TovanaTheme.blackAt(0.08), offsetX: 0, offsetY: 2, blurRadius: 2, spread: 0 }
            ]
        }
        Rectangle {
            anchors.fill: parent
            radius: TovanaTheme.radius3
            color: "white"
        }
    }
}
