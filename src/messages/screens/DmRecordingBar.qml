import QtQuick
import QtQuick.Layouts
import Tovana.Design
import Tovana.Messages

// The recording bar in place of the input: cancel, the red dot, the time,
// the latest level as 15 bars, and send (grey with a spinner while the
// previous note is still being sent).
Rectangle {
    id: bar

    required property DmConversationController controller
    readonly property DmAudioService audio: controller.audio

    height: 52
    radius: TovanaTheme.radius6
    color: TovanaTheme.inputFill
    border.width: 1
    border.color: TovanaTheme.inputBorder

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: TovanaTheme.space1_5
        anchors.rightMargin: TovanaTheme.space1
        spacing: TovanaTheme.space3

        Item {
            objectName: "cancelRecordingButton"
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: TovanaTheme.cardBg
            }
            TvIcon {
                anchors.centerIn: parent
                name: "close"
                size: 20
                width: 20
                height: 20
                color: TovanaTheme.textPrimary
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: bar.cancel()
            }
            TvButtonFeedback {
                radius: width / 2
                toolTip: "Cancel recording"
                onActivated: bar.cancel()
            }
        }
        Rectangle {
            Layout.preferredWidth: 10
            Layout.preferredHeight: 10
            radius: 5
            color: TovanaTheme.danger
        }
        TvText {
            objectName: "recordingTime"
            role: "listTitle"
            font.pixelSize: TovanaTheme.fontSizeMd
            font.weight: Font.DemiBold
            color: TovanaTheme.textPrimary
            text: DmMedia.durationText(bar.audio ? bar.audio.recordingSeconds : 0)
        }
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 24
            Row {
                objectName: "miniWaveform"
                anchors.centerIn: parent
                spacing: 3
                Repeater {
                    model: DmMedia.miniWaveform(bar.audio ? bar.audio.amplitude : 0)
                    delegate: Rectangle {
                        required property var modelData
                        anchors.verticalCenter: parent.verticalCenter
                        width: 2
                        height: modelData
                        radius: TovanaTheme.radius0_5
                        color: TovanaTheme.alpha(TovanaTheme.brand, 0.6)
                    }
                }
            }
        }
        Item {
            id: send
            objectName: "sendRecordingButton"
            readonly property bool usable: !bar.controller.sendingVoiceNote
            Layout.preferredWidth: 44
            Layout.preferredHeight: 44
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: send.usable ? TovanaTheme.deepBrand : TovanaTheme.textHint }
                    GradientStop { position: 1; color: send.usable ? TovanaTheme.brand : TovanaTheme.textHint }
                }
            }
            TvSpinner {
                anchors.centerIn: parent
                visible: !send.usable
                diameter: 16
                strokeWidth: 2
                color: TovanaTheme.white
            }
            TvIcon {
                anchors.centerIn: parent
                visible: send.usable
                name: "send"
                size: 20
                width: 20
                height: 20
                color: TovanaTheme.white
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: send.usable ? Qt.PointingHandCursor : Qt.ArrowCursor
                onClicked: bar.send()
            }
            TvButtonFeedback {
                radius: width / 2
                enabled: send.usable
                toolTip: "Send voice message"
                onActivated: bar.send()
            }
        }
    }

    function cancel() {
        Haptics.light()
        bar.controller.cancelRecording()
    }
    function send() {
        if (bar.controller.sendingVoiceNote)
            return
        Haptics.medium()
        bar.controller.sendRecording()
    }
}
