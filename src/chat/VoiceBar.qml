import QtQuick
import QtQuick.Controls
import Tovana.Chat
import Tovana.Design

// The default bottom bar: the add button, the large push-to-talk microphone
// and the keyboard button. Stateless: the chat screen owns the flags and the
// actions; with `chatState` set the bar binds to it directly.
Item {
    id: root
    objectName: "voiceBar"

    property QtObject chatState: null
    property bool isRecording: chatState ? chatState.isVoiceMode : false // qmllint disable type
    property bool isProcessing: chatState ? chatState.isTranscribing : false // qmllint disable type
    property bool voiceInputAvailable: chatState ? chatState.isVoiceInputAvailable : true // qmllint disable type
    readonly property alias controller: controller

    signal attachment()
    signal micTap()
    signal keyboard()

    implicitWidth: buttons.implicitWidth + 48
    implicitHeight: 128

    VoiceBarController {
        id: controller
        isRecording: root.isRecording
        isTranscribing: root.isProcessing
        voiceInputAvailable: root.voiceInputAvailable
        onMicTapped: {
            root.micTap()
            if (root.chatState)
                root.chatState.toggleVoiceModeFromShortcut() // qmllint disable type
        }
        onAttachmentRequested: {
            root.attachment()
            if (root.chatState)
                root.chatState.showAttachmentPickerFromShortcut() // qmllint disable type
        }
        onKeyboardRequested: {
            root.keyboard()
            if (root.chatState)
                root.chatState.toggleTextInputMode() // qmllint disable type
        }
    }

    Row {
        id: buttons
        anchors.centerIn: parent
        spacing: 30

        CircleButton {
            objectName: "addButton"
            anchors.verticalCenter: parent.verticalCenter
            icon: "add"
            toolTip: "Add a photo or file"
            onTap: controller.tapAdd()
        }

        MicButton {
            id: mic
            objectName: "micButton"
            anchors.verticalCenter: parent.verticalCenter
            micState: controller.micState
            pulseActive: controller.pulseActive
            available: controller.voiceInputAvailable || micState !== "mic"
            onTap: controller.tapMic()
        }

        CircleButton {
            objectName: "keyboardButton"
            anchors.verticalCenter: parent.verticalCenter
            icon: "keyboard"
            toolTip: "Type instead"
            onTap: controller.tapKeyboard()
        }
    }

    // A white circle with an accent ring and the icon in the accent colour.
    component CircleButton: Item {
        id: circle
        property string icon
        property string toolTip
        property real size: 52
        signal tap()

        width: size
        height: size

        TvBoxShadow {
            anchors.fill: parent
            radius: width / 2
            shadows: TovanaTheme.shadowSm
        }
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: circleArea.pressed ? TovanaTheme.voiceCirclePressed : "white"
            border.width: 1.5
            border.color: TovanaTheme.brand
            scale: circleArea.pressed ? 0.94 : 1
            Behavior on scale { NumberAnimation { duration: 120 } }
            Behavior on color { ColorAnimation { duration: 120 } }

            ChatInputBarGlyph {
                anchors.centerIn: parent
                width: 24
                height: 24
                name: circle.icon
                color: TovanaTheme.brand
            }
        }
        MouseArea {
            id: circleArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: circle.tap()
        }
        TvButtonFeedback {
            toolTip: circle.toolTip
            veilColor: TovanaTheme.blackAt(0.06)
            onActivated: circle.tap()
        }
    }

    // The push-to-talk button: idle, recording ("stop") or transcribing.
    component MicButton: Item {
        id: micButton
        property string micState: "mic"
        property bool pulseActive: false
        property real pulse: 0
        property real size: 84
        readonly property color pink: TovanaTheme.voicePink
        readonly property bool recording: micState === "stop"
        readonly property bool transcribing: micState === "transcribing"
        // Without a microphone the button shows disabled and says why.
        property bool available: true
        signal tap()

        width: size
        height: size
        opacity: available ? 1 : 0.4

        SequentialAnimation {
            id: pulseAnimation
            objectName: "pulseAnimation"
            running: micButton.pulseActive && micButton.visible && ActivityMonitor.windowShown
            loops: Animation.Infinite
            NumberAnimation { target: micButton; property: "pulse"; from: 0; to: 1; duration: 450; easing.type: Easing.OutCubic }
            NumberAnimation { target: micButton; property: "pulse"; from: 1; to: 0; duration: 450; easing.type: Easing.OutCubic }
            onRunningChanged: if (!running) micButton.pulse = 0
        }

        // Still shadow when idle.
        TvBoxShadow {
            anchors.fill: parent
            radius: width / 2
            shadows: TovanaTheme.shadowMd
            opacity: micButton.micState === "mic" ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 200 } }
        }
        // Outer glow: red while recording, pink while transcribing.
        Rectangle {
            anchors.centerIn: parent
            width: micButton.size + 14 + 22 * micButton.pulse
            height: width
            radius: width / 2
            color: micButton.transcribing ? micButton.pink : TovanaTheme.danger
            opacity: micButton.micState === "mic" ? 0 : 0.16 + 0.14 * (1 - micButton.pulse)
            Behavior on color { ColorAnimation { duration: 300 } }
        }
        Rectangle {
            id: disc
            anchors.fill: parent
            radius: width / 2
            color: micButton.transcribing ? micButton.pink : micButton.recording ? TovanaTheme.danger : "white"
            border.width: micButton.micState === "mic" ? 2 : 3
            border.color: micButton.micState === "mic" ? TovanaTheme.brand : "white"
            scale: micArea.pressed && micButton.available ? 0.95 : 1
            Behavior on color { ColorAnimation { duration: 300 } }
            Behavior on scale { NumberAnimation { duration: 120 } }

            // White inner glow while recording.
            Rectangle {
                anchors.centerIn: parent
                width: parent.width - 10
                height: width
                radius: width / 2
                color: "transparent"
                border.width: 3
                border.color: TovanaTheme.whiteAt(0.45)
                opacity: micButton.recording ? micButton.pulse : 0
            }

            SwitchedContent {
                shown: micButton.micState === "mic"
                objectName: "micContent"
                ChatInputBarGlyph {
                    anchors.centerIn: parent
                    width: 34
                    height: 34
                    name: "mic"
                    color: TovanaTheme.brand
                }
            }
            SwitchedContent {
                shown: micButton.recording
                objectName: "stopContent"
                Rectangle {
                    anchors.centerIn: parent
                    width: 26
                    height: 26
                    radius: TovanaTheme.radius1_5
                    color: "white"
                }
            }
            SwitchedContent {
                shown: micButton.transcribing
                objectName: "transcribingContent"
                TvSpinner {
                    anchors.centerIn: parent
                    diameter: 30
                    strokeWidth: 3
                    color: "white"
                    visible: parent.opacity > 0
                }
            }
        }
        MouseArea {
            id: micArea
            objectName: "micArea"
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: micButton.available ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: micButton.tap()
        }
        TvToolTip {
            visible: !micButton.available && micArea.containsMouse
            text: "No microphone found. Connect one to talk by voice."
            delay: 300
        }
    }

    // Cross-fades over 300 ms; the incoming content grows from 0.7 and turns
    // back upright from a fifth of a turn.
    component SwitchedContent: Item {
        property bool shown: false
        anchors.fill: parent
        opacity: shown ? 1 : 0
        scale: shown ? 1 : 0.7
        rotation: shown ? 0 : 72
        Behavior on opacity { NumberAnimation { duration: 300 } }
        Behavior on scale { NumberAnimation { duration: 300; easing.type: Easing.OutCubic } }
        Behavior on rotation { NumberAnimation { duration: 300; easing.type: Easing.OutCubic } }
    }
}
