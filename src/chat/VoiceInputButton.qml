import QtQuick
import QtQuick.Layouts
import Tovana.Design
import Tovana.Voice

// The round microphone button under a free-text answer. All behaviour is in
// VoiceInputWidget; this view only draws its three looks.
Item {
    id: root

    // The field whose text receives transcriptions (TextField or TextArea).
    property Item textField
    // The owner's own listening flag; colours the idle button.
    property bool isListening: false
    readonly property alias controller: controller

    signal recordingToggle(string action)

    implicitWidth: 56
    implicitHeight: 56
    Layout.alignment: Qt.AlignRight | Qt.AlignVCenter

    VoiceInputWidget {
        id: controller
        objectName: "voiceInputController"
        textField: root.textField
        isListening: root.isListening
        onRecordingToggle: action => root.recordingToggle(action)
    }

    Component.onCompleted: controller.initializeService()
    Component.onDestruction: controller.dispose()

    readonly property color topColor: controller.recording ? TovanaTheme.micRecordingTop
                                     : root.isListening ? TovanaTheme.micListeningTop : TovanaTheme.micIdleTop
    readonly property color bottomColor: controller.recording ? TovanaTheme.danger
                                        : root.isListening ? TovanaTheme.accentBlue : TovanaTheme.micIdleBottom

    // The red glow while recording.
    Rectangle {
        anchors.centerIn: parent
        width: parent.width + 16
        height: width
        radius: width / 2
        color: TovanaTheme.alpha(TovanaTheme.danger, 0.25)
        opacity: controller.recording ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 220 } }
    }

    Rectangle {
        id: disc
        objectName: "voiceButtonDisc"
        anchors.fill: parent
        radius: width / 2
        gradient: Gradient {
            GradientStop { position: 0; color: root.topColor; Behavior on color { ColorAnimation { duration: 220 } } }
            GradientStop { position: 1; color: root.bottomColor; Behavior on color { ColorAnimation { duration: 220 } } }
        }
        scale: tapArea.pressed ? 0.94 : 1
        Behavior on scale { NumberAnimation { duration: 120 } }
    }

    // Stop: a rounded square.
    Rectangle {
        objectName: "stopIcon"
        anchors.centerIn: parent
        width: 18
        height: 18
        radius: 3
        color: "white"
        opacity: controller.recording ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 220 } }
    }

    // Microphone: capsule, cradle and stand.
    Item {
        objectName: "micIcon"
        anchors.centerIn: parent
        width: 20
        height: 26
        opacity: controller.recording ? 0 : 1
        Behavior on opacity { NumberAnimation { duration: 220 } }

        Rectangle {
            x: 5; y: 0; width: 10; height: 16; radius: 5
            color: "white"
        }
        Rectangle {
            x: 1; y: 7; width: 18; height: 13; radius: 9
            color: "transparent"
            border.color: "white"
            border.width: 2
        }
        Rectangle { x: 9; y: 20; width: 2; height: 4; color: "white" }
        Rectangle { x: 5; y: 24; width: 10; height: 2; radius: 1; color: "white" }
    }

    MouseArea {
        id: tapArea
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: controller.toggleRecording()
    }
}
