import QtQuick
import Tovana.Design
import Tovana.Call

// The group room's video: one person in focus with the movable self-view
// (two in the call), or one cell per attendee (three or more), each bound to
// that attendee's own video tile, with the self-view over them.
Item {
    id: root

    property QtObject platform: null
    // One map per remote attendee: attendeeId, name, muted, videoOn.
    property var cells: []
    property int participantCount: cells.length + 1

    // The self-view's width for this screen (its height is 4/3 of it).
    property real selfWidth: 160

    readonly property bool oneOnOne: participantCount <= 2

    // Two in the call: the other person fills the area.
    RealModeVideoTile {
        objectName: "focusTile"
        anchors.fill: parent
        visible: root.oneOnOne
        isLarge: true
        platform: root.platform
        attendeeId: root.oneOnOne && root.cells.length > 0 ? root.cells[0].attendeeId : ""
    }

    // Three or more: a cell for each attendee.
    Grid {
        id: grid
        objectName: "cellGrid"
        visible: !root.oneOnOne
        readonly property int count: root.cells.length
        readonly property real gap: TovanaTheme.space2
        readonly property real area: root.width - 2 * gap
        columns: count <= 4 ? 2 : 3
        readonly property int rowCount: Math.max(1, Math.ceil(count / columns))
        // Cells are 3:4, as large as both the width and the height allow.
        readonly property real cellWidth: Math.max(0, Math.min((area - gap * (columns - 1)) / columns,
                                                               ((root.height - 2 * gap - gap * (rowCount - 1)) / rowCount) * 3 / 4))
        anchors.centerIn: parent
        spacing: gap

        Repeater {
            model: root.oneOnOne ? [] : root.cells
            delegate: Rectangle {
                id: cell
                required property var modelData
                objectName: "attendeeCell"
                width: grid.cellWidth
                height: grid.cellWidth * 4 / 3
                color: TovanaTheme.black
                radius: TovanaTheme.radius3
                border.width: 1
                border.color: TovanaTheme.whiteAt(0.2)
                clip: true

                RealModeVideoTile {
                    objectName: "cellTile"
                    anchors.fill: parent
                    anchors.margins: 1
                    platform: root.platform
                    attendeeId: cell.modelData.attendeeId
                }
                Rectangle {
                    visible: cell.modelData.name.length > 0
                    anchors.left: parent.left
                    anchors.bottom: parent.bottom
                    anchors.margins: TovanaTheme.space2
                    width: nameText.implicitWidth + TovanaTheme.space3
                    height: nameText.implicitHeight + TovanaTheme.space1
                    radius: TovanaTheme.radius2
                    color: TovanaTheme.blackAt(0.6)
                    Text {
                        id: nameText
                        objectName: "cellName"
                        anchors.centerIn: parent
                        text: cell.modelData.name
                        textFormat: Text.PlainText
                        color: TovanaTheme.white
                        font.pixelSize: TovanaTheme.fontSizeSm
                    }
                }
            }
        }
    }

    DraggablePiPWidget {
        objectName: "selfView"
        anchors.fill: parent
        smallWidth: root.selfWidth
        smallHeight: root.selfWidth * 4 / 3
        RealModeVideoTile {
            anchors.fill: parent
            isLocal: true
            platform: root.platform
        }
    }
}
