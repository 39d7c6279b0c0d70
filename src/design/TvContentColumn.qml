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
