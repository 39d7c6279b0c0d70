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
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 14
        anchors.bottomMargin: 14
        spacing: 14

        TvIcon {
            name: root.icon
            size: 22
            color: TovanaTheme.slate
            Layout.preferredWidth: 22
            Layout.preferredHeight: 22
        }
        ColumnLayout {
            spacing: 2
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
