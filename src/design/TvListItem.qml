import QtQuick
import QtQuick.Layouts
import Tovana.Design

// A settings row: icon, title and subtitle, and a chevron; the whole row is
// one tap target.
Item {
    id: root

    property string icon
    property string title
    property string subtitle

    signal tap()

    implicitWidth: 320
    implicitHeight: row.implicitHeight + 28
    Layout.fillWidth: true

    Rectangle {
        anchors.fill: parent
        radius: TovanaTheme.radius4
        color: TovanaTheme.ink
        opacity: tapArea.pressed ? 0.08 : tapArea.containsMouse ? 0.03 : 0
        Behavior on opacity { NumberAnimation { duration: 120 } }
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: TovanaTheme.space4
        anchors.rightMargin: TovanaTheme.space4
        anchors.topMargin: TovanaTheme.space3_5
        anchors.bottomMargin: TovanaTheme.space3_5
        spacing: TovanaTheme.space3_5

        TvIcon {
            name: root.icon
            size: 22
            color: TovanaTheme.slate
            Layout.preferredWidth: 22
            Layout.preferredHeight: 22
        }
        ColumnLayout {
            spacing: TovanaTheme.space0_5
            Layout.fillWidth: true
            TvText {
                role: "listTitle"
                text: root.title
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            TvText {
                role: "listSubtitle"
                text: root.subtitle
                visible: text.length > 0
                // A warning in the subtitle is read whole, not cut off.
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }
        TvIcon {
            name: "chevron_right"
            size: 20
            color: TovanaTheme.mist
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
        }
    }

    MouseArea {
        id: tapArea
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: {
            Haptics.light()
            root.tap()
        }
    }
}
