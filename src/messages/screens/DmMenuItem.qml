import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovana.Design

// One row of a DmMenu: its text in the body type, the row under the pointer
// or the keyboard on a stronger fill, and the current choice (`current`)
// marked with a check rather than a check box.
MenuItem {
    id: item

    property bool current: false

    implicitWidth: 220
    implicitHeight: 44
    leftPadding: TovanaTheme.space3
    rightPadding: TovanaTheme.space3
    indicator: null
    arrow: null

    contentItem: RowLayout {
        spacing: TovanaTheme.space2
        TvText {
            objectName: "menuItemText"
            Layout.fillWidth: true
            role: "body"
            text: item.text
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.weight: item.current ? Font.DemiBold : Font.Normal
            color: TovanaTheme.textPrimary
        }
        TvIcon {
            objectName: "currentMark"
            visible: item.current
            name: "check_circle"
            size: 18
            width: 18
            height: 18
            color: TovanaTheme.brand
        }
    }

    background: Rectangle {
        objectName: "menuItemFill"
        implicitHeight: 44
        radius: TovanaTheme.radius2
        color: item.highlighted || item.visualFocus ? TovanaTheme.strongFill : "transparent"
    }
}
