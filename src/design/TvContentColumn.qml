import QtQuick
import Tovana.Design

// A readable column centred in the page: at most `maxWidth` wide (a form's
// width unless told otherwise), the page's own background filling the rest.
// Content taller than the page scrolls; shorter content sits in the middle
// when `centerVertically` is set. Children take `width: parent.width`.
Flickable {
    id: root

    default property alias content: holder.data
    property real maxWidth: TovanaTheme.formColumnWidth
    property bool centerVertically: true
    property real topPadding: TovanaTheme.space4
    property real bottomPadding: TovanaTheme.space4
    readonly property real columnWidth: TovanaTheme.columnWidth(width, maxWidth)
    readonly property Item column: holder

    // A press on the page beside the column's controls.
    signal backgroundClicked()

    // Scrolls the item that has the keyboard into view, with a little room
    // around it, when it lies in the column: Tab reaches controls below the
    // fold and the person sees where it went.
    function revealFocused() {
        const item = root.Window.activeFocusItem
        if (!item || root.contentHeight <= root.height)
            return
        let inside = false
        for (let p = item.parent; p; p = p.parent) {
            if (p === holder) {
                inside = true
                break
            }
        }
        if (!inside)
            return
        const box = item.mapToItem(root.contentItem, 0, 0, item.width, item.height)
        const room = TovanaTheme.space4
        const maxY = root.contentHeight - root.height
        if (box.y < root.contentY)
            root.contentY = Math.max(0, box.y - room)
        else if (box.y + box.height > root.contentY + root.height)
            root.contentY = Math.min(maxY, Math.min(box.y - room, box.y + box.height + room - root.height))
    }
    Connections {
        target: root.Window.window
        function onActiveFocusItemChanged() { root.revealFocused() }
    }

    contentWidth: width
    contentHeight: Math.max(height, holder.height + topPadding + bottomPadding)
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    MouseArea {
        width: root.contentWidth
        height: root.contentHeight
        onClicked: root.backgroundClicked()
    }

    Item {
        id: holder
        objectName: "contentColumn"
        x: Math.round((root.width - width) / 2)
        // Centred in what the paddings leave.
        y: root.centerVertically
           ? Math.max(root.topPadding,
                      root.topPadding + Math.round((root.height - root.topPadding - root.bottomPadding - height) / 2))
           : root.topPadding
        width: root.columnWidth
        height: childrenRect.height
    }
}
