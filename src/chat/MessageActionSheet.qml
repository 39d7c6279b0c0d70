import QtQuick
import Tovana.Design

// The long-press sheet of one bubble; its entries come from the controller.
ChatBottomSheet {
    id: root

    property var bubbleId
    property var entries: []

    signal chosen(var bubbleId, string action)

    Repeater {
        model: root.entries
        delegate: Column {
            id: entry
            required property var modelData
            required property int index
            width: root.width
            // Its height does not wait for the column's layout: rows made
            // while the sheet is closed (in no window) are laid out only
            // when it shows, after it has taken its height to rise.
            height: (divider.visible ? divider.height : 0) + row.height

            TvListDivider {
                id: divider
                visible: entry.index > 0
                anchors.left: parent.left
                anchors.right: parent.right
            }
            Item {
                id: row
                objectName: "entry_" + entry.modelData.action
                width: parent.width
                height: 56 + (entry.modelData.subtitle.length > 0 ? 14 : 0)
                opacity: entry.modelData.enabled ? 1 : 0.55

                Rectangle {
                    anchors.fill: parent
                    anchors.leftMargin: TovanaTheme.space2
                    anchors.rightMargin: TovanaTheme.space2
                    radius: TovanaTheme.radius3_5
                    color: TovanaTheme.ink
                    opacity: area.pressed ? 0.08 : area.containsMouse ? 0.03 : 0
                }
                Row {
                    anchors.left: parent.left
                    anchors.leftMargin: TovanaTheme.space6
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: TovanaTheme.space4
                    TvIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: entry.modelData.icon
                        size: 22
                        width: 22
                        height: 22
                        color: entry.modelData.action === "delete_message" ? TovanaTheme.danger : TovanaTheme.textSecondary
                    }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        TvText {
                            role: "listTitle"
                            color: entry.modelData.action === "delete_message" ? TovanaTheme.danger : TovanaTheme.textPrimary
                            text: entry.modelData.title
                        }
                        TvText {
                            visible: entry.modelData.subtitle.length > 0
                            role: "listSubtitle"
                            text: entry.modelData.subtitle
                        }
                    }
                }
                MouseArea {
                    id: area
                    anchors.fill: parent
                    enabled: entry.modelData.enabled
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: {
                        Haptics.light()
                        root.close()
                        root.chosen(root.bubbleId, entry.modelData.action)
                    }
                }
            }
        }
    }
    Item { width: 1; height: 8 }
}
