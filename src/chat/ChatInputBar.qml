import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Tovana.Chat
import Tovana.Design

// The text input bar: a white rounded card with the attached picture's
// preview row, the close button, the single-line message field and the send
// button. Stateless: the chat screen owns the text, the pending picture and
// the actions; with `chatState` set the bar binds to it directly.
Item {
    id: root
    objectName: "chatInputBar"

    property QtObject chatState: null
    property string text: chatState ? chatState.inputText : "" // qmllint disable type
    property string pendingImagePath: chatState ? chatState.pendingImagePath : "" // qmllint disable type
    property string hintText: "Type a message..."
    property bool autofocus: true
    // Whether the bar is the one shown (the bottom bar keeps both bars).
    property bool active: true
    readonly property alias controller: controller
    readonly property alias field: field

    signal send()
    signal close()
    signal removeImage()
    signal textEdited(string text)

    implicitWidth: 420
    implicitHeight: card.implicitHeight + 24

    // The field keeps the keyboard on the desktop, but never takes it from
    // an open dialog or sheet: that one gives it back when it closes.
    function focusField() {
        if (!root.active)
            return
        for (let item = root.Window.activeFocusItem; item; item = item.parent) {
            if (item === root.T.Overlay.overlay)
                return
        }
        field.forceActiveFocus()
    }

    ChatInputBarController {
        id: controller
        text: field.text
        pendingImagePath: root.pendingImagePath
        hintText: root.hintText
        waiting: root.chatState ? root.chatState.isAnswering === true : false // qmllint disable type
        onSendRequested: {
            root.send()
            if (root.chatState)
                root.chatState.send() // qmllint disable type
        }
        onCloseRequested: {
            root.close()
            if (root.chatState)
                root.chatState.closeInputBar() // qmllint disable type
        }
        onRemoveImageRequested: {
            root.removeImage()
            if (root.chatState)
                root.chatState.removePendingImage() // qmllint disable type
        }
    }

    onTextChanged: if (field.text !== root.text) field.text = root.text
    onActiveChanged: if (active && autofocus) focusField()
    Component.onCompleted: if (autofocus) focusField()

    Connections {
        target: root.chatState
        ignoreUnknownSignals: true
        function onFocusInputRequested() { root.focusField() }
    }

    TvBoxShadow {
        anchors.fill: card
        radius: card.radius
        shadows: TovanaTheme.shadowMd
    }

    Rectangle {
        id: card
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: TovanaTheme.space3
        radius: TovanaTheme.radius6_5
        color: "white"
        border.width: 1
        border.color: TovanaTheme.line
        implicitHeight: column.implicitHeight + 16

        ColumnLayout {
            id: column
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.leftMargin: TovanaTheme.space2
            anchors.rightMargin: TovanaTheme.space2
            spacing: TovanaTheme.space2

            // The attached picture.
            RowLayout {
                objectName: "imagePreviewRow"
                visible: controller.hasImage
                Layout.fillWidth: true
                Layout.leftMargin: TovanaTheme.space2
                Layout.topMargin: TovanaTheme.space1_5
                spacing: TovanaTheme.space2_5

                Item {
                    Layout.preferredWidth: 48
                    Layout.preferredHeight: 48
                    Image {
                        id: thumbnail
                        objectName: "imageThumbnail"
                        anchors.fill: parent
                        source: controller.pendingImageUrl
                        fillMode: Image.PreserveAspectCrop
                        sourceSize.width: 96
                        sourceSize.height: 96
                        clip: true
                    }
                    // Rounds the thumbnail's corners: a card-coloured ring whose
                    // inner edge is the rounded outline.
                    Rectangle {
                        anchors.fill: parent
                        anchors.margins: -4
                        radius: TovanaTheme.radius3_5
                        color: "transparent"
                        border.width: 4
                        border.color: card.color
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: TovanaTheme.radius2_5
                        color: "transparent"
                        border.width: 1
                        border.color: TovanaTheme.alpha(TovanaTheme.ink, 0.08)
                    }
                }
                Text {
                    text: "Image attached"
                    color: TovanaTheme.slate
                    font.family: TovanaTheme.fontFamily("packageButtonLabel")
                    font.pixelSize: TovanaTheme.fontSizeXs
                    Layout.fillWidth: true
                }
                Item {
                    objectName: "removeImageButton"
                    Layout.preferredWidth: 28
                    Layout.preferredHeight: 28
                    Rectangle {
                        anchors.fill: parent
                        radius: width / 2
                        color: removeArea.containsMouse ? TovanaTheme.line : "transparent"
                    }
                    ChatInputBarGlyph {
                        anchors.centerIn: parent
                        width: 16
                        height: 16
                        name: "close"
                        color: TovanaTheme.slate
                    }
                    MouseArea {
                        id: removeArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: controller.tapRemoveImage()
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: TovanaTheme.space1_5

                // Close: a transparent circle with an accent mark.
                Item {
                    objectName: "closeButton"
                    Layout.preferredWidth: 40
                    Layout.preferredHeight: 40
                    Rectangle {
                        anchors.fill: parent
                        radius: width / 2
                        color: closeArea.pressed ? TovanaTheme.alpha(TovanaTheme.brand, 0.12)
                                                 : closeArea.containsMouse ? TovanaTheme.alpha(TovanaTheme.brand, 0.06)
                                                                           : "transparent"
                    }
                    ChatInputBarGlyph {
                        anchors.centerIn: parent
                        width: 22
                        height: 22
                        name: "close"
                        color: TovanaTheme.brand
                    }
                    MouseArea {
                        id: closeArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: controller.tapClose()
                    }
                }

                Basic.TextField {
                    id: field
                    objectName: "messageField"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 44
                    text: root.text
                    placeholderText: controller.effectiveHint
                    placeholderTextColor: TovanaTheme.mist
                    color: TovanaTheme.ink
                    selectionColor: TovanaTheme.alpha(TovanaTheme.brand, 0.3)
                    font.family: TovanaTheme.fontFamily("packageButtonLabel")
                    font.pixelSize: TovanaTheme.fontSizeBase
                    verticalAlignment: TextInput.AlignVCenter
                    leftPadding: TovanaTheme.space1
                    rightPadding: TovanaTheme.space1
                    background: null
                    onTextEdited: {
                        root.textEdited(text)
                        if (root.chatState)
                            root.chatState.inputText = text
                    }
                    onActiveFocusChanged: {
                        if (root.chatState && root.chatState.handleInputFocusChange) // qmllint disable type
                            root.chatState.handleInputFocusChange(activeFocus)
                    }
                    Keys.onPressed: function(event) {
                        // The chat screen's own Enter rule goes first.
                        if (root.chatState && root.chatState.handleEditorKey(event.key, event.modifiers)) {
                            event.accepted = true
                            return
                        }
                        if (controller.handleKey(event.key, event.modifiers))
                            event.accepted = true
                    }
                }

                // Send: filled accent when there is something to send.
                Item {
                    id: sendButton
                    objectName: "sendButton"
                    readonly property bool sendEnabled: controller.canSend
                    Layout.preferredWidth: 40
                    Layout.preferredHeight: 40
                    Rectangle {
                        anchors.fill: parent
                        radius: width / 2
                        color: sendButton.sendEnabled ? TovanaTheme.brand : "white"
                        border.width: 1.5
                        border.color: TovanaTheme.brand
                        scale: sendArea.pressed && sendButton.sendEnabled ? 0.92 : 1
                        Behavior on color { ColorAnimation { duration: 100 } }
                        Behavior on scale { NumberAnimation { duration: 100 } }
                    }
                    ChatInputBarGlyph {
                        anchors.centerIn: parent
                        width: 22
                        height: 22
                        name: "arrow_upward"
                        color: sendButton.sendEnabled ? "white" : TovanaTheme.brand
                        Behavior on color { ColorAnimation { duration: 100 } }
                    }
                    MouseArea {
                        id: sendArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: controller.tapSend()
                    }
                }
            }
        }
    }
}
