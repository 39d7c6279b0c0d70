import QtQuick
import QtQuick.Controls
import Tovana.Design
import Tovana.Chat

// A multi-line field with a microphone button in its lower right corner: the
// person types, or taps the microphone and the recognised words replace the
// text while a counter shows the seconds. The text belongs to the caller:
// `text` shows it, `edited` reports what the person typed (dictated words
// come through the controller, not as edits).
Item {
    id: root

    required property DictationController controller
    property string text
    property string hintText
    property color hintColor: TovanaTheme.textHint

    signal edited(string text)
    signal tapped()

    implicitWidth: 320
    implicitHeight: 200

    Component.onCompleted: controller.start()
    Component.onDestruction: controller.close()

    // Keeps the editor on the caller's text without reporting it as typed.
    property bool syncing: false
    onTextChanged: {
        if (editor.text === root.text)
            return
        root.syncing = true
        editor.text = root.text
        editor.cursorPosition = editor.length
        root.syncing = false
    }

    Rectangle {
        anchors.fill: parent
        radius: TovanaTheme.radius4
        color: TovanaTheme.inputFill
        border.width: editor.activeFocus ? 2 : 1
        border.color: editor.activeFocus ? TovanaTheme.brand : TovanaTheme.inputBorder
    }

    ScrollView {
        id: scroller
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: bottomRow.top
        clip: true

        TextArea {
            id: editor
            objectName: "dictationEditor"
            text: root.text
            wrapMode: TextEdit.Wrap
            padding: TovanaTheme.space4
            color: TovanaTheme.textPrimary
            font.pixelSize: TovanaTheme.fontSizeBase
            placeholderText: root.hintText
            placeholderTextColor: root.hintColor
            background: null
            onTextChanged: {
                if (!root.syncing && text !== root.text)
                    root.edited(text)
            }
            onPressed: root.tapped()
        }
    }

    Item {
        id: bottomRow
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: TovanaTheme.space2
        height: micButton.height

        Row {
            objectName: "dictationCounter"
            anchors.left: parent.left
            anchors.leftMargin: TovanaTheme.space3
            anchors.verticalCenter: parent.verticalCenter
            spacing: TovanaTheme.space1_5
            visible: root.controller.isListening

            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 8
                height: 8
                radius: 4
                color: TovanaTheme.danger
            }
            TvText {
                objectName: "counterText"
                role: "bodySmall"
                text: root.controller.counterText
                color: TovanaTheme.textSecondary
            }
        }

        TvHeaderIconButton {
            id: micButton
            objectName: "micButton"
            anchors.right: parent.right
            anchors.rightMargin: TovanaTheme.space1
            toolTip: root.controller.isListening ? "Stop dictation" : "Dictate"
            onTap: root.controller.toggle()

            Rectangle {
                anchors.centerIn: parent
                width: 32
                height: 32
                radius: 16
                color: root.controller.isListening ? TovanaTheme.danger : TovanaTheme.brand
            }
            // Stop: a rounded square.
            Rectangle {
                objectName: "stopGlyph"
                anchors.centerIn: parent
                visible: root.controller.isListening
                width: 12
                height: 12
                radius: 2
                color: TovanaTheme.white
            }
            // Microphone: capsule, cradle and stand.
            Item {
                objectName: "micGlyph"
                anchors.centerIn: parent
                visible: !root.controller.isListening
                width: 14
                height: 18

                Rectangle { x: 4; y: 0; width: 6; height: 11; radius: 3; color: TovanaTheme.white }
                Rectangle {
                    x: 1; y: 5; width: 12; height: 9; radius: 6
                    color: "transparent"
                    border.color: TovanaTheme.white
                    border.width: 1.5
                }
                Rectangle { x: 6.25; y: 14; width: 1.5; height: 3; color: TovanaTheme.white }
                Rectangle { x: 4; y: 16.5; width: 6; height: 1.5; color: TovanaTheme.white }
            }
        }
    }
}
