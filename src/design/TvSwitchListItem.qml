import QtQuick
import QtQuick.Layouts
import Tovana.Design

// A settings row with a switch in place of the chevron; only the switch
// reacts to taps.
Item {
    id: root

    property string icon
    property string title
    property string subtitle
    property bool value: false

    signal changed(bool newValue)

    implicitWidth: 320
    implicitHeight: row.implicitHeight + 28
    Layout.fillWidth: true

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
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }
        TvSwitch {
            objectName: "switch"
            value: root.value
            onChanged: (newValue) => root.changed(newValue)
        }
    }
}
