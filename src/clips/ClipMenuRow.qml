import QtQuick
import Tovana.Design

// One row of a clip's menu: a glyph, a title and the line under it.
Item {
    id: row

    property string icon
    property string title
    property string subtitle

    signal chosen()

    implicitHeight: content.implicitHeight + TovanaTheme.space3 * 2

    Row {
        id: content
        anchors.verticalCenter: parent.verticalCenter
        x: TovanaTheme.space5
        spacing: TovanaTheme.space4
        TvIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: row.icon
            size: 24
            width: 24
            height: 24
            color: TovanaTheme.white
        }
        Column {
            spacing: TovanaTheme.space0_5
            Text {
                text: row.title
                color: TovanaTheme.white
                font.pixelSize: TovanaTheme.fontSizeBase
                font.weight: Font.DemiBold
            }
            Text {
                text: row.subtitle
                textFormat: Text.PlainText
                color: TovanaTheme.whiteAt(0.7)
                font.pixelSize: TovanaTheme.fontSizeSm
            }
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: row.chosen()
    }
    TvButtonFeedback {
        radius: 0
        veilColor: TovanaTheme.whiteAt(0.08)
        onActivated: row.chosen()
    }
}
