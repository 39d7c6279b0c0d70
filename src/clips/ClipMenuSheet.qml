import QtQuick
import QtQuick.Controls
import Tovana.Design

// A clip's menu: see fewer clips like it, or none of its creator's.
Popup {
    id: sheet

    property int clipIndex: -1
    property string hideSubtitle
    // Not on the person's own clip: they would hide themselves.
    property bool canHideCreator: true

    signal notInterested(int index)
    signal hideCreator(int index)

    modal: true
    focus: true
    padding: 0
    width: Math.min(parent ? parent.width : 400, TovanaTheme.sheetMaxWidth)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    background: Rectangle {
        color: TovanaTheme.clipSheetBg
        radius: TovanaTheme.radius4
        // Only the top corners are round: the bottom lies on the window's edge.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.radius
            color: parent.color
        }
    }

    contentItem: Column {
        topPadding: TovanaTheme.space3
        bottomPadding: TovanaTheme.space4

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 40
            height: 4
            radius: 2
            color: TovanaTheme.whiteAt(0.3)
        }
        Item { width: 1; height: TovanaTheme.space2 }

        ClipMenuRow {
            objectName: "notInterested"
            width: sheet.width
            icon: "thumb_down"
            title: "Not Interested"
            subtitle: "See fewer clips like this"
            onChosen: {
                sheet.close()
                sheet.notInterested(sheet.clipIndex)
            }
        }
        ClipMenuRow {
            objectName: "hideCreator"
            visible: sheet.canHideCreator
            width: sheet.width
            icon: "eye_off"
            title: "Hide This Creator"
            subtitle: sheet.hideSubtitle
            onChosen: {
                sheet.close()
                sheet.hideCreator(sheet.clipIndex)
            }
        }
    }
}
