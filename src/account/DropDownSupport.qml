import QtQuick
import QtQuick.Layouts
import Tovana.Design

// The open topic list of the support form: one line per topic; choosing one
// reports it.
Rectangle {
    id: root

    property var items: []
    signal select(string item)

    implicitHeight: list.implicitHeight + 2 * TovanaTheme.space2_5
    radius: TovanaTheme.radius3
    color: TovanaTheme.modalBg
    border.width: 2
    border.color: TovanaTheme.brand

    ColumnLayout {
        id: list
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.topMargin: TovanaTheme.space2_5
        spacing: 0

        Repeater {
            model: root.items
            delegate: Item {
                id: line
                required property string modelData
                required property int index
                objectName: "topic" + index
                Layout.fillWidth: true
                implicitHeight: label.implicitHeight + 2 * TovanaTheme.space2

                TvText {
                    id: label
                    anchors.left: parent.left
                    anchors.leftMargin: TovanaTheme.space4
                    anchors.verticalCenter: parent.verticalCenter
                    role: "body"
                    color: TovanaTheme.textPrimary
                    text: line.modelData
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.select(line.modelData)
                }
                TvButtonFeedback {
                    radius: TovanaTheme.radius2
                    veilColor: TovanaTheme.alpha(TovanaTheme.ink, 0.06)
                    onActivated: root.select(line.modelData)
                }
            }
        }
    }
}
