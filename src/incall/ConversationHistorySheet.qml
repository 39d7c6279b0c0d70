import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovana.Design
import Tovana.Call

// The call's transcript lines in a sheet from the bottom.
Popup {
    id: root

    property var lines: []

    parent: Overlay.overlay
    modal: true
    dim: true
    focus: true
    padding: 16
    width: parent ? Math.min(parent.width, 640) : 640
    height: parent ? parent.height * 0.75 : 600
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    background: Rectangle {
        color: TovanaTheme.cameraPanel
        radius: 20
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 20
            color: parent.color
        }
    }

    contentItem: ColumnLayout {
        spacing: 12
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            CallIcon { width: 22; height: 22; name: "chat"; color: TovanaTheme.white }
            Text {
                Layout.fillWidth: true
                text: "Conversation History"
                color: TovanaTheme.white
                font.pixelSize: TovanaTheme.fontSizeLg
                font.weight: Font.DemiBold
            }
            Rectangle {
                objectName: "conversationHistoryClose"
                width: 32
                height: 32
                radius: 16
                color: TovanaTheme.whiteAt(0.12)
                CallIcon { anchors.centerIn: parent; width: 18; height: 18; name: "close"; color: TovanaTheme.white }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: {
                        Haptics.light()
                        root.close()
                    }
                }
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Text {
                anchors.centerIn: parent
                visible: root.lines.length === 0
                text: "No conversation yet..."
                color: TovanaTheme.whiteAt(0.6)
                font.pixelSize: TovanaTheme.fontSizeMd
            }
            ListView {
                anchors.fill: parent
                clip: true
                model: root.lines
                delegate: Text {
                    required property string modelData
                    width: ListView.view.width
                    text: modelData
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: TovanaTheme.white
                }
            }
        }
    }
}
