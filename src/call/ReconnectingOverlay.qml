import QtQuick
import Tovana.Design
import Tovana.Call

// Over the whole call while the connection is lost: what is happening, for
// how long, and after a while a way out.
Rectangle {
    id: root

    property int reconnectSeconds: 0

    signal endCall()

    color: TovanaTheme.blackAt(0.85)

    // Swallows taps meant for the call beneath.
    MouseArea { anchors.fill: parent }

    // The loops report work under way, like a spinner: they stop only while
    // nobody can see the window.
    property real pulse
    SequentialAnimation on pulse {
        running: root.visible && ActivityMonitor.windowShown
        loops: Animation.Infinite
        NumberAnimation { from: 0.8; to: 1.0; duration: 1500; easing.type: Easing.InOutQuad }
        NumberAnimation { from: 1.0; to: 0.8; duration: 1500; easing.type: Easing.InOutQuad }
    }

    Column {
        anchors.centerIn: parent
        width: Math.min(root.width - 2 * TovanaTheme.space8, 360)
        spacing: TovanaTheme.space4

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 100
            height: 100
            radius: 50
            scale: root.pulse
            color: TovanaTheme.whiteAt(0.1)
            TvSpinner {
                anchors.centerIn: parent
                diameter: 60
                color: TovanaTheme.white
            }
            CallIcon {
                anchors.centerIn: parent
                width: 28
                height: 28
                name: "wifi_off"
                color: TovanaTheme.white
            }
        }
        Text {
            objectName: "reconnectStatus"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: CallViewGeometry.reconnectStatus(root.reconnectSeconds)
            color: TovanaTheme.white
            font.pixelSize: TovanaTheme.fontSize5xl
            font.bold: true
        }
        Text {
            objectName: "reconnectHelp"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: CallViewGeometry.reconnectHelp(root.reconnectSeconds)
            color: TovanaTheme.whiteAt(0.75)
            font.pixelSize: TovanaTheme.fontSizeMd
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: timerRow.implicitWidth + 24
            height: 32
            radius: 16
            color: TovanaTheme.whiteAt(0.1)
            Row {
                id: timerRow
                anchors.centerIn: parent
                spacing: 6
                CallIcon { width: 16; height: 16; name: "timer"; color: TovanaTheme.white; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    objectName: "reconnectSeconds"
                    text: root.reconnectSeconds + "s"
                    color: TovanaTheme.white
                    font.pixelSize: TovanaTheme.fontSizeMd
                    font.weight: Font.DemiBold
                }
            }
        }
        Item {
            width: parent.width
            height: 52
            Rectangle {
                objectName: "endCallButton"
                anchors.fill: parent
                visible: CallViewGeometry.reconnectOffersEnd(root.reconnectSeconds)
                radius: TovanaTheme.radius3
                color: TovanaTheme.dialogDestructive
                Row {
                    anchors.centerIn: parent
                    spacing: 8
                    CallIcon { width: 22; height: 22; name: "call_end"; color: TovanaTheme.white; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        text: "End Call"
                        color: TovanaTheme.white
                        font.pixelSize: TovanaTheme.fontSizeLg
                        font.weight: Font.DemiBold
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: {
                        Haptics.medium()
                        root.endCall()
                    }
                }
            }
        }
    }
}
