import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovana.Design

// The notice over the whole call screen that an extension took effect. It
// takes no input: every touch goes through to the call below.
Item {
    id: root

    property string message
    property bool isUnlimited: false

    Rectangle {
        anchors.fill: parent
        color: TovanaTheme.blackAt(0.6)
        opacity: 0
        Component.onCompleted: opacity = 1
        Behavior on opacity { NumberAnimation { duration: 400; easing.type: Easing.OutCubic } }
    }

    Rectangle {
        id: card
        anchors.centerIn: parent
        width: column.implicitWidth + TovanaTheme.space8 * 2
        height: column.implicitHeight + TovanaTheme.space8 * 2
        radius: TovanaTheme.radius5
        color: TovanaTheme.whiteAt(1)
        scale: 0.5
        Component.onCompleted: scale = 1
        Behavior on scale { NumberAnimation { duration: 500; easing.type: Easing.OutElastic } }

        ColumnLayout {
            id: column
            anchors.centerIn: parent
            spacing: TovanaTheme.space3
            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 70
                implicitHeight: 70
                radius: 35
                color: root.isUnlimited ? TovanaTheme.brand : TovanaTheme.success
                Label {
                    anchors.centerIn: parent
                    text: root.isUnlimited ? "\u2665" : "\u23F1"
                    color: TovanaTheme.whiteAt(1)
                    font.pixelSize: TovanaTheme.fontSize5xl
                }
            }
            Label {
                objectName: "headline"
                Layout.alignment: Qt.AlignHCenter
                text: root.message
                color: TovanaTheme.ink
                font.pixelSize: TovanaTheme.fontSize2xl
                font.bold: true
            }
            Label {
                objectName: "subline"
                Layout.alignment: Qt.AlignHCenter
                text: root.isUnlimited ? "Enjoy unlimited time together" : "Session resuming..."
                color: TovanaTheme.slate
                font.pixelSize: TovanaTheme.fontSizeBase
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: "Video resuming..."
                color: TovanaTheme.slate
                font.pixelSize: TovanaTheme.fontSizeSm
            }
        }
    }
}
