import QtQuick
import QtQuick.Layouts
import Tovana.Design
import Tovana.PastSessions

// Memory cards, two a row on a wide page.
Grid {
    id: grid
    required property var cards
    required property bool twoColumns
    required property real cardWidth
    required property MemoryGraphScreenController controller
    Layout.fillWidth: true
    columns: twoColumns ? 2 : 1
    columnSpacing: TovanaTheme.space4
    rowSpacing: TovanaTheme.space2_5
    Repeater {
        model: grid.cards
        delegate: MemoryCard {
            required property var modelData
            card: modelData
            width: grid.cardWidth
            onKeep: grid.controller.keep(modelData.index)
            onReject: grid.controller.reject(modelData.index)
            onHide: grid.controller.hide(modelData.index)
        }
    }
}
