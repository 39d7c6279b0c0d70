import QtQuick
import Qt5Compat.GraphicalEffects
import Tovana.Design

// The frosted surface of the call's floating controls. On a GPU with a
// `backdrop` (the video behind) it blurs what lies under it; under the
// software renderer, which cannot run the blur, and on a rasteriser that
// runs on the CPU, where redoing the blur for every video frame costs more
// than the video, it is a plain translucent fill dense enough to read on.
Item {
    id: root

    default property alias content: inner.data
    property Item backdrop: null
    property real borderRadius: 32
    property real blurSigma: 12
    property real padding: 0
    // null: the default shadow; []: none.
    property var shadows: null

    readonly property bool blurred: backdrop !== null && blurSigma > 0 && SceneRenderer.liveEffects
                                    && visible && width > 0 && height > 0

    implicitWidth: inner.childrenRect.width + 2 * padding
    implicitHeight: inner.childrenRect.height + 2 * padding

    // Black at 27 %, 4 down, blur 16. A glow of fixed shape under the
    // container, drawn by a shader shipped ready-made: a drop-shadow effect
    // would compile a blur shader of its own for every glass control while
    // the call page is built, and the first picture of a call waits for it.
    RectangularGlow {
        objectName: "glassShadow"
        visible: root.shadows === null
        anchors.fill: parent
        anchors.topMargin: 4
        anchors.bottomMargin: -4
        glowRadius: 16
        spread: 0
        cornerRadius: root.borderRadius + glowRadius
        color: TovanaTheme.blackAt(0.27)
    }

    Item {
        id: blurLayer
        anchors.fill: parent
        visible: root.blurred
        layer.enabled: root.blurred
        layer.effect: OpacityMask {
            maskSource: Rectangle {
                width: blurLayer.width
                height: blurLayer.height
                radius: root.borderRadius
            }
        }
        ShaderEffectSource {
            id: behind
            anchors.fill: parent
            visible: false
            live: root.blurred
            sourceItem: root.blurred ? root.backdrop : null
            sourceRect: {
                void (root.x + root.y + root.width + root.height)
                if (!root.blurred)
                    return Qt.rect(0, 0, 0, 0)
                const p = root.mapToItem(root.backdrop, 0, 0)
                return Qt.rect(p.x, p.y, root.width, root.height)
            }
        }
        // Made only where the backdrop is blurred: the blur is a dozen items.
        Loader {
            anchors.fill: parent
            active: root.blurred
            sourceComponent: FastBlur {
                source: behind
                radius: root.blurSigma * 3
            }
        }
    }

    // The blurred video can be light: a dark scrim under the frost keeps
    // the white icons and text on it readable.
    Rectangle {
        objectName: "glassScrim"
        visible: root.blurred
        anchors.fill: parent
        radius: root.borderRadius
        color: TovanaTheme.blackAt(0.55)
    }

    Rectangle {
        objectName: "glassFill"
        anchors.fill: parent
        radius: root.borderRadius
        color: root.blurred ? TovanaTheme.whiteAt(0.12) : TovanaTheme.alpha(TovanaTheme.cameraPanel, 0.72)
        border.width: 0.5
        border.color: TovanaTheme.whiteAt(0.15)
    }

    Item {
        id: inner
        x: root.padding
        y: root.padding
        width: root.width - 2 * root.padding
        height: root.height - 2 * root.padding
    }
}
