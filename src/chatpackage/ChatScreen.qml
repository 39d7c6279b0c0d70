import QtQuick
import QtQuick.Layouts
import Tovana.Design
import Tovana.ChatPackage

// The chat package's own conversation screen: title bar, error banner, the
// conversation with a live bubble for the answer being streamed, input bar.
Rectangle {
    id: root

    property ChatScreenController controller: ChatScreenController {}

    // The package's colour scheme, generated from the brand's seed colour.
    readonly property color primary: TovanaTheme.packagePrimary
    readonly property color textOnPrimary: TovanaTheme.white
    readonly property color surface: TovanaTheme.packageSurface
    readonly property color surfaceContainerHighest: TovanaTheme.packageSurfaceHighest
    readonly property color textOnSurface: TovanaTheme.packageOnSurface
    readonly property color errorContainer: TovanaTheme.packageErrorContainer
    readonly property color textOnErrorContainer: TovanaTheme.packageOnErrorContainer

    implicitWidth: 480
    implicitHeight: 720
    color: surface

    Component.onCompleted: Qt.callLater(root.controller.start) // qmllint disable type

    function scrollToEnd() {
        if (!conversation.visible)
            return
        conversation.forceLayout()
        const end = Math.max(conversation.originY,
                             conversation.originY + conversation.contentHeight - conversation.height)
        scrollAnimation.from = conversation.contentY
        scrollAnimation.to = end
        scrollAnimation.restart()
    }

    Connections {
        target: root.controller
        function onScrollToEndRequested() { Qt.callLater(root.scrollToEnd) } // qmllint disable type
        function onInputTextChanged() {
            if (inputField.text !== root.controller.inputText)
                inputField.text = root.controller.inputText
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Title bar
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            color: root.surface

            Text {
                objectName: "title"
                anchors.left: parent.left
                anchors.leftMargin: TovanaTheme.space4
                anchors.verticalCenter: parent.verticalCenter
                text: "Chat with Tovana"
                color: root.textOnSurface
                font.family: TovanaTheme.fontFamily("body")
                font.pixelSize: TovanaTheme.fontSize4xl
            }
        }

        // Error banner
        Rectangle {
            objectName: "errorBanner"
            Layout.fillWidth: true
            Layout.preferredHeight: visible ? bannerRow.implicitHeight + 24 : 0
            visible: root.controller.hasError
            color: root.errorContainer

            RowLayout {
                id: bannerRow
                anchors.fill: parent
                anchors.margins: TovanaTheme.space3
                spacing: TovanaTheme.space3

                TvIcon {
                    name: "error_outline"
                    color: root.textOnErrorContainer
                    size: 24
                    Layout.preferredWidth: 24
                    Layout.preferredHeight: 24
                }
                Text {
                    objectName: "errorText"
                    Layout.fillWidth: true
                    text: root.controller.error
                    color: root.textOnErrorContainer
                    font.family: TovanaTheme.fontFamily("body")
                    font.pixelSize: TovanaTheme.fontSizeMd
                    wrapMode: Text.Wrap
                }
                Item {
                    objectName: "closeError"
                    Layout.preferredWidth: 32
                    Layout.preferredHeight: 32

                    Repeater {
                        model: [45, -45]
                        Rectangle {
                            required property int modelData
                            anchors.centerIn: parent
                            width: 16
                            height: 2
                            radius: 1
                            rotation: modelData
                            color: root.textOnErrorContainer
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.controller.clearError()
                    }
                }
            }
        }

        // Main area
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Column {
                objectName: "loadingView"
                anchors.centerIn: parent
                spacing: TovanaTheme.space4
                visible: root.controller.isLoading

                TvSpinner {
                    anchors.horizontalCenter: parent.horizontalCenter
                    diameter: 36
                    strokeWidth: 4
                    color: root.primary
                }
                Text {
                    text: "Initializing chat session..."
                    color: root.textOnSurface
                    font.family: TovanaTheme.fontFamily("body")
                    font.pixelSize: TovanaTheme.fontSizeMd
                }
            }

            Text {
                objectName: "emptyView"
                anchors.centerIn: parent
                visible: !root.controller.isLoading && !root.controller.hasMessages
                text: "Start chatting with Tovana AI!"
                color: root.textOnSurface
                font.family: TovanaTheme.fontFamily("body")
                font.pixelSize: TovanaTheme.fontSizeBase
            }

            ListView {
                id: conversation
                objectName: "conversation"
                anchors.fill: parent
                visible: !root.controller.isLoading && root.controller.hasMessages
                clip: true
                spacing: TovanaTheme.space2
                topMargin: TovanaTheme.space4
                bottomMargin: TovanaTheme.space4
                model: root.controller.messages

                NumberAnimation {
                    id: scrollAnimation
                    target: conversation
                    property: "contentY"
                    duration: 300
                    easing.type: Easing.OutCubic
                }

                delegate: Item {
                    id: row

                    required property int index
                    required property bool isUser
                    required property string content
                    required property string thinkingContent
                    required property bool hasThinking
                    required property bool isStreamingBubble

                    property bool thinkingExpanded: false
                    readonly property color bubbleColor: isUser ? root.primary : root.surfaceContainerHighest
                    readonly property color textColor: isUser ? root.textOnPrimary : root.textOnSurface
                    readonly property color softTextColor: TovanaTheme.translucent(textColor, 0.7)

                    objectName: isStreamingBubble ? "streamingBubble" : "messageBubble"
                    width: ListView.view.width
                    height: bubble.height

                    Rectangle {
                        id: bubble
                        x: row.isUser ? row.width - width - 16 : 16
                        width: Math.min(bubbleContent.implicitWidth + 32, root.width * 0.75)
                        height: bubbleContent.implicitHeight + 24
                        radius: TovanaTheme.radius4
                        color: row.bubbleColor

                        // The writer's bottom corner is less rounded.
                        Rectangle {
                            width: 16
                            height: 16
                            radius: TovanaTheme.radius1
                            color: parent.color
                            anchors.bottom: parent.bottom
                            anchors.right: row.isUser ? parent.right : undefined
                            anchors.left: row.isUser ? undefined : parent.left
                        }

                        Column {
                            id: bubbleContent
                            x: 16
                            y: 12
                            width: bubble.width - 32
                            spacing: TovanaTheme.space2

                            Text {
                                objectName: "bubbleText"
                                width: Math.min(implicitWidth, root.width * 0.75 - 32)
                                visible: !row.isStreamingBubble || row.content.length > 0
                                text: row.content
                                color: row.textColor
                                font.family: TovanaTheme.fontFamily("body")
                                font.pixelSize: TovanaTheme.fontSizeBase
                                wrapMode: Text.Wrap
                            }

                            Row {
                                objectName: "thinkingIndicator"
                                visible: row.isStreamingBubble && row.content.length === 0
                                spacing: TovanaTheme.space2

                                TvSpinner {
                                    anchors.verticalCenter: parent.verticalCenter
                                    diameter: 16
                                    strokeWidth: 2
                                    color: root.primary
                                }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: "Tovana is thinking..."
                                    color: row.softTextColor
                                    font.family: TovanaTheme.fontFamily("body")
                                    font.pixelSize: TovanaTheme.fontSizeMd
                                    font.italic: true
                                }
                            }

                            Column {
                                objectName: "thinkingSection"
                                visible: row.hasThinking
                                width: parent.width
                                spacing: TovanaTheme.space1_5

                                Text {
                                    text: (row.thinkingExpanded ? "▾ " : "▸ ") + "View thinking process"
                                    color: row.softTextColor
                                    font.family: TovanaTheme.fontFamily("body")
                                    font.pixelSize: TovanaTheme.fontSizeXs

                                    MouseArea {
                                        anchors.fill: parent
                                        cursorShape: Qt.PointingHandCursor
                                        onClicked: row.thinkingExpanded = !row.thinkingExpanded
                                    }
                                }
                                Rectangle {
                                    visible: row.thinkingExpanded
                                    width: parent.width
                                    height: thinkingText.implicitHeight + 16
                                    radius: TovanaTheme.radius2
                                    color: TovanaTheme.blackAt(0.06)

                                    Text {
                                        id: thinkingText
                                        x: 8
                                        y: 8
                                        width: parent.width - 16
                                        text: row.thinkingContent
                                        color: row.softTextColor
                                        font.family: TovanaTheme.fontFamily("body")
                                        font.pixelSize: TovanaTheme.fontSizeXs
                                        font.italic: true
                                        wrapMode: Text.Wrap
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }

        // Input bar
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: inputRow.implicitHeight + 24
            color: root.surface

            RowLayout {
                id: inputRow
                anchors.fill: parent
                anchors.margins: TovanaTheme.space3
                spacing: TovanaTheme.space2

                AppTextField {
                    id: inputField
                    objectName: "inputField"
                    Layout.fillWidth: true
                    hintText: "Type your message..."
                    textInputAction: "send"
                    enabled: root.controller.inputEnabled
                    onTextChanged: root.controller.inputText = text
                    onFieldSubmitted: root.controller.sendMessage()
                }
                AppButton {
                    objectName: "sendButton"
                    label: "Send"
                    size: ButtonSize.Medium
                    isDisabled: !root.controller.inputEnabled
                    isLoading: root.controller.isStreaming
                    onPressed: root.controller.sendMessage()
                }
            }
        }
    }
}
