import QtQuick
import Tovana.Chat
import Tovana.Design

// The chat screen's bottom bar: the voice bar, or the text input bar in text
// input mode. The bars swap over 350 ms: the incoming one fades in, rises
// from 15 % of its height below its place and grows from 0.95; the leaving
// one does the same in reverse.
Item {
    id: root
    objectName: "chatBottomBar"

    property QtObject chatState: null
    property bool isTextInputMode: chatState ? chatState.isTextInputMode : false // qmllint disable type
    // False while the chat page is out of sight (another tab, or a page or
    // panel over it): the message field then leaves the keyboard alone.
    property bool inFront: true
    readonly property alias inputBar: inputBar
    readonly property alias voiceBar: voiceBar

    implicitWidth: 420
    implicitHeight: isTextInputMode ? inputBar.implicitHeight : voiceBar.implicitHeight

    component Swapped: Item {
        id: slot
        property bool shown: false
        default property alias content: holder.data
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: childrenRect.height
        visible: opacity > 0
        enabled: shown
        opacity: shown ? 1 : 0
        scale: shown ? 1 : 0.95
        transform: Translate { y: slot.shown ? 0 : slot.height * 0.15; Behavior on y { NumberAnimation { duration: 350; easing.type: Easing.OutCubic } } }
        Behavior on opacity { NumberAnimation { duration: 350 } }
        Behavior on scale { NumberAnimation { duration: 350; easing.type: Easing.OutCubic } }
        Item {
            id: holder
            width: slot.width
            height: childrenRect.height
        }
    }

    Swapped {
        objectName: "voiceButtonsSlot"
        shown: !root.isTextInputMode
        VoiceBar {
            id: voiceBar
            width: parent.width
            chatState: root.chatState
        }
    }

    Swapped {
        objectName: "textInputSlot"
        shown: root.isTextInputMode
        ChatInputBar {
            id: inputBar
            width: parent.width
            chatState: root.chatState
            hintText: "Type a message..."
            autofocus: true
            active: root.isTextInputMode && root.inFront
        }
    }
}
