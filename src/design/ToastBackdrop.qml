import QtQuick
import Qt5Compat.GraphicalEffects
import Tovana.Design

// What lies behind a toast, blurred and clipped to its corners. A file of
// its own, loaded with the first toast that has a backdrop: the blur effects
// (and the shader compiler they bring) then stay out of the app's start.
Item {
    id: root

    property Item backdrop: null
    // The toast this lies behind; the blurred part of the backdrop follows it.
    property Item toast: null
    property real radius: TovanaTheme.radius3

    layer.enabled: true
    layer.effect: OpacityMask {
        maskSource: Rectangle { width: root.width; height: root.height; radius: root.radius }
    }
    ShaderEffectSource {
        id: behind
        anchors.fill: parent
        visible: false
        live: root.visible
        sourceItem: root.backdrop
        sourceRect: {
            if (!root.backdrop || !root.toast)
                return Qt.rect(0, 0, 0, 0)
            void (root.toast.y + root.toast.width + root.toast.height)
            const p = root.toast.mapToItem(root.backdrop, 0, 0)
            return Qt.rect(p.x, p.y, root.toast.width, root.toast.height)
        }
    }
    FastBlur {
        anchors.fill: parent
        source: behind
        radius: TovanaTheme.radius10
    }
}
