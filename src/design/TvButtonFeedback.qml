import QtQuick
import Tovana.Design

// What a hand-made button shows besides its own face: a veil while the
// pointer rests on it, the focus ring while it has the keyboard, and its
// tooltip on hover or focus. Put it last in the button so it lies on top: it
// fills the button and stands in for it on the keyboard (Tab reaches it,
// Enter and Space report `activated` as a click would), and it never takes
// a click, a press or a hold from the button's own mouse area.
Item {
    id: root

    property string toolTip
    property real radius: width / 2
    // The hover veil; transparent for a button that shows hover itself.
    property color veilColor: TovanaTheme.whiteAt(0.2)
    readonly property bool hovered: hover.hovered

    signal activated()

    anchors.fill: parent
    // Tab passes over it while it is hidden or disabled.
    activeFocusOnTab: true
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            event.accepted = true
            root.activated()
        }
    }

    HoverHandler { id: hover }

    Rectangle {
        objectName: "hoverVeil"
        anchors.fill: parent
        radius: root.radius
        // The veil lies over the button's face: a solid colour would hide
        // the glyph or label under the pointer, so it is always see-through.
        color: Qt.rgba(root.veilColor.r, root.veilColor.g, root.veilColor.b, Math.min(root.veilColor.a, 0.35))
        opacity: hover.hovered ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 120 } }
    }

    TvFocusRing {
        objectName: "focusRing"
        visible: root.activeFocus
        radius: root.radius
    }

    TvToolTip {
        objectName: "toolTip"
        text: root.toolTip
        visible: text.length > 0 && (hover.hovered || root.activeFocus)
    }
}
