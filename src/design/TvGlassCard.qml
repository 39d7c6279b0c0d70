import QtQuick
import Qt5Compat.GraphicalEffects
import Tovana.Design

// The glass card: `cardBg` fill, a 1-pixel `cardBorder`, corners rounded by
// `borderRadius` and the theme's card shadow. At night the card is clipped
// to its corners and shows `backdrop` (the item behind it) blurred; without
// a backdrop the translucent fill alone stands in for the blur.
Item {
    id: root

    default property alias content: body.data
    property real padding: 0
    property real margin: 0
    property real borderRadius: 20
    property Item backdrop: null
    readonly property bool blurred: TovanaTheme.isDark && backdrop !== null

    implicitWidth: body.childrenRect.width + 2 * (padding + margin)
    implicitHeight: body.childrenRect.height + 2 * (padding + margin)

    TvBoxShadow {
        anchors.fill: card
        radius: root.borderRadius
        shadows: TovanaTheme.cardShadow
    }

    Item {
        id: blurLayer
        anchors.fill: card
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
                // Re-read whenever the card moves or resizes.
                void (root.x + root.y + root.width + root.height)
                if (!root.blurred)
                    return Qt.rect(0, 0, 0, 0)
                const p = card.mapToItem(root.backdrop, 0, 0)
                return Qt.rect(p.x, p.y, card.width, card.height)
            }
        }
        FastBlur {
            anchors.fill: parent
            source: behind
            radius: 50
            visible: root.blurred
        }
    }

    Rectangle {
        id: card
        anchors.fill: parent
        anchors.margins: root.margin
        radius: root.borderRadius
        color: TovanaTheme.cardBg
        border.width: 1
        border.color: TovanaTheme.cardBorder
    }

    Item {
        id: body
        anchors.fill: card
        anchors.margins: root.padding
    }
}
