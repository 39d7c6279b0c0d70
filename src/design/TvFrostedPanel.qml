import QtQuick
import Qt5Compat.GraphicalEffects
import Tovana.Design

// The dark frosted fill of a dialog. With a `backdrop` (the page under the
// dialog) it shows that page blurred under a translucent fill; without one
// the fill is dense enough that the page's text cannot be read through it.
Item {
    id: root

    property Item backdrop: null
    property real radius: TovanaTheme.radius6
    readonly property bool blurred: backdrop !== null && visible && width > 0 && height > 0

    Item {
        id: blurLayer
        anchors.fill: parent
        visible: root.blurred
        layer.enabled: root.blurred
        layer.effect: OpacityMask {
            maskSource: Rectangle {
                width: blurLayer.width
                height: blurLayer.height
                radius: root.radius
            }
        }

        ShaderEffectSource {
            id: behind
            anchors.fill: parent
            visible: false
            live: root.blurred
            sourceItem: root.blurred ? root.backdrop : null
            sourceRect: {
                // Re-read whenever the panel moves or resizes.
                void (root.x + root.y + root.width + root.height)
                if (!root.blurred)
                    return Qt.rect(0, 0, 0, 0)
                const p = root.mapToItem(root.backdrop, 0, 0)
                return Qt.rect(p.x, p.y, root.width, root.height)
            }
        }
        FastBlur {
            anchors.fill: parent
            source: behind
            radius: 48
            visible: root.blurred
        }
    }

    Rectangle {
        objectName: "frostedFill"
        anchors.fill: parent
        radius: root.radius
        color: root.blurred ? TovanaTheme.frostedFill : TovanaTheme.frostedFillUnblurred
        border.width: 1
        border.color: TovanaTheme.whiteAt(0.12)
    }
}
