import QtQuick
import QtQuick.Controls
import Tovana.Design
import Tovana.Foundation
import Tovana.Call
import Tovana.DirectCall

// The ring screen of an outgoing call: who is called, whether by audio or
// video, and the end button. The call service opens it and closes it; the
// end button (or Escape) ends the call through the controller.
Rectangle {
    id: root
    objectName: "outgoingCallScreen"

    // The route's arguments.
    property string callId
    property string calleeName
    property string calleeAvatar
    property bool isAudio: false

    color: TovanaTheme.black
    implicitWidth: 1280
    implicitHeight: 800
    focus: true
    Keys.onEscapePressed: controller.end()

    OutgoingCallController {
        id: controller
        services: AppServices
        callId: root.callId
        calleeName: root.calleeName
        isAudio: root.isAudio
    }

    Column {
        id: content
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 2 * TovanaTheme.space6, 480)
        // Two parts of free space above, three below the label.
        y: Math.max(TovanaTheme.space6, (parent.height - implicitHeight - endColumn.height - TovanaTheme.space10) * 2 / 5)
        spacing: TovanaTheme.space4

        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 140
            height: 140

            Rectangle {
                id: avatar
                objectName: "calleeAvatar"
                anchors.fill: parent
                radius: width / 2
                color: TovanaTheme.whiteAt(0.2)
                border.width: 2
                border.color: TovanaTheme.whiteAt(0.3)
                clip: true

                // It breathes while it rings, while the window can be seen.
                TvBreathing {
                    objectName: "pulse"
                    target: avatar
                    running: avatar.visible && ActivityMonitor.windowShown
                }

                Rectangle {
                    objectName: "initialsDisc"
                    anchors.fill: parent
                    radius: width / 2
                    visible: picture.status !== Image.Ready
                    // A translucent light blue over the near-black page.
                    color: Qt.rgba(TovanaTheme.accentBlue.r, TovanaTheme.accentBlue.g, TovanaTheme.accentBlue.b, 0.3)
                    Label {
                        objectName: "initials"
                        anchors.centerIn: parent
                        text: controller.initials
                        textFormat: Text.PlainText
                        color: TovanaTheme.white
                        font.pixelSize: TovanaTheme.fontSize9xl
                        font.weight: Font.DemiBold
                    }
                }
                Image {
                    id: picture
                    anchors.fill: parent
                    visible: status === Image.Ready
                    source: root.calleeAvatar
                    sourceSize: Qt.size(280, 280) // qmllint disable type
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                    cache: true
                }
            }
        }

        Label {
            objectName: "calleeName"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.calleeName
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: TovanaTheme.white
            font.pixelSize: TovanaTheme.fontSize7xl
            font.weight: Font.DemiBold
        }
        Label {
            objectName: "callLabel"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: controller.callLabel
            color: TovanaTheme.whiteAt(0.75)
            font.pixelSize: TovanaTheme.fontSizeLg
        }
    }

    Column {
        id: endColumn
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: TovanaTheme.space10
        spacing: TovanaTheme.space2

        Rectangle {
            id: endButton
            objectName: "endCallButton"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 72
            height: 72
            radius: 36
            color: TovanaTheme.dialogDestructive
            CallIcon {
                anchors.centerIn: parent
                width: 30
                height: 30
                name: "call_end"
                color: TovanaTheme.white
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                enabled: !controller.ended
                onClicked: controller.end()
            }
            TvButtonFeedback {
                toolTip: "End call"
                onActivated: controller.end()
            }
        }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "End Call"
            color: TovanaTheme.whiteAt(0.75)
            font.pixelSize: TovanaTheme.fontSizeSm
        }
    }
}
