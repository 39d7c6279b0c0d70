import QtQuick
import Tovana.Design

// A full-width translucent action card: emoji, title over subtitle, chevron.
// While loading it shows a spinner, fades to 60% and ignores taps.
Rectangle {
    id: root

    property string emoji
    property string title
    property string subtitle
    property bool loading: false
    signal tapped()

    implicitHeight: 72
    radius: TovanaTheme.radius4
    color: TovanaTheme.whiteAt(0.12)
    border.color: TovanaTheme.whiteAt(0.18)
    border.width: 1
    opacity: loading ? 0.6 : 1
    Behavior on opacity { NumberAnimation { duration: 200 } }

    Item {
        id: lead
        anchors.left: parent.left
        anchors.leftMargin: TovanaTheme.space4
        anchors.verticalCenter: parent.verticalCenter
        width: 36
        height: 36
        Text {
            anchors.centerIn: parent
            visible: !root.loading
            text: root.emoji
            textFormat: Text.PlainText
            font.pixelSize: TovanaTheme.fontSize3xl
        }
        TvSpinner {
            anchors.centerIn: parent
            visible: root.loading
            color: TovanaTheme.white
        }
    }
    Column {
        anchors.left: lead.right
        anchors.leftMargin: TovanaTheme.space3
        anchors.right: chevron.left
        anchors.rightMargin: TovanaTheme.space2
        anchors.verticalCenter: parent.verticalCenter
        spacing: TovanaTheme.space0_5
        Text {
            width: parent.width
            text: root.title
            textFormat: Text.PlainText
            color: TovanaTheme.white
            // The half-width cards carry a title only, a size smaller so it fits.
            font.pixelSize: root.subtitle === "" ? TovanaTheme.fontSizeMd : TovanaTheme.fontSizeLg
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }
        Text {
            width: parent.width
            visible: root.subtitle !== ""
            text: root.subtitle
            textFormat: Text.PlainText
            color: TovanaTheme.whiteAt(0.7)
            font.pixelSize: TovanaTheme.fontSizeSm
            elide: Text.ElideRight
        }
    }
    TvIcon {
        id: chevron
        anchors.right: parent.right
        anchors.rightMargin: TovanaTheme.space4
        anchors.verticalCenter: parent.verticalCenter
        name: "chevron_right"
        size: 20
        color: TovanaTheme.whiteAt(0.7)
    }
    MouseArea {
        anchors.fill: parent
        enabled: !root.loading
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tapped()
    }
}
