import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovana.Design
import Tovana.InCall

// The call screen's compact chat panel: the last two lines, both typing
// indicators and the input. The whole conversation is in the history sheet.
Rectangle {
    id: root

    required property ChatFeature feature
    signal showHistory()

    implicitWidth: 320
    implicitHeight: Math.min(200, content.implicitHeight + TovanaTheme.space2_5 * 2)
    radius: TovanaTheme.radius4
    color: TovanaTheme.blackAt(0.85)
    border.color: TovanaTheme.brand

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: TovanaTheme.space2_5
        spacing: TovanaTheme.space1_5

        RowLayout {
            Layout.fillWidth: true
            Label {
                text: "CHAT"
                color: TovanaTheme.whiteAt(0.9)
                font.pixelSize: TovanaTheme.fontSize2xs
                font.bold: true
            }
            Item { Layout.fillWidth: true }
            ToolButton {
                objectName: "historyButton"
                text: "History"
                font.pixelSize: TovanaTheme.fontSize2xs
                onClicked: root.showHistory()
            }
        }

        ListView {
            id: list
            objectName: "messageList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: contentHeight
            visible: count > 0
            clip: true
            spacing: TovanaTheme.space1
            model: root.feature.lastMessages
            delegate: Item {
                id: row
                required property var modelData
                width: ListView.view.width
                height: bubble.height
                Rectangle {
                    id: bubble
                    objectName: row.modelData.isOwn ? "ownBubble" : "partnerBubble"
                    width: Math.min(row.width - 60, lines.implicitWidth + TovanaTheme.space2 * 2)
                    height: lines.implicitHeight + TovanaTheme.space1_5 * 2
                    anchors.right: row.modelData.isOwn ? parent.right : undefined
                    radius: TovanaTheme.radius3
                    color: row.modelData.isOwn ? TovanaTheme.brand : TovanaTheme.slate
                    Column {
                        id: lines
                        x: TovanaTheme.space2
                        y: TovanaTheme.space1_5
                        width: bubble.width - TovanaTheme.space2 * 2
                        Label {
                            text: row.modelData.sender
                            textFormat: Text.PlainText
                            color: TovanaTheme.whiteAt(0.9)
                            font.pixelSize: TovanaTheme.fontSize3xs
                            font.bold: true
                        }
                        Label {
                            width: parent.width
                            text: row.modelData.text
                            textFormat: Text.PlainText
                            color: TovanaTheme.whiteAt(1)
                            font.pixelSize: TovanaTheme.fontSizeXs
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                        }
                        Label {
                            text: row.modelData.timestamp
                            color: TovanaTheme.whiteAt(0.6)
                            font.pixelSize: TovanaTheme.fontSize3xs
                        }
                    }
                }
            }
            onCountChanged: positionViewAtEnd()
            TapHandler { onTapped: root.showHistory() }
        }

        Column {
            visible: list.count === 0
            Layout.fillWidth: true
            Label {
                text: "No messages yet"
                color: TovanaTheme.whiteAt(0.8)
                font.pixelSize: TovanaTheme.fontSizeXs
            }
            Label {
                text: "Send a message to start chatting!"
                color: TovanaTheme.whiteAt(0.6)
                font.pixelSize: TovanaTheme.fontSize3xs
            }
        }

        TypingIndicator {
            objectName: "partnerTyping"
            visible: list.count > 0 && root.feature.isPartnerTyping
            isLocal: false
        }
        TypingIndicator {
            objectName: "localTyping"
            Layout.alignment: Qt.AlignRight
            visible: list.count > 0 && root.feature.isLocalTyping
            isLocal: true
        }

        RowLayout {
            Layout.fillWidth: true
            TextField {
                id: input
                objectName: "messageInput"
                Layout.fillWidth: true
                placeholderText: "Message..."
                text: root.feature.messageText
                onTextEdited: root.feature.messageText = text
                onAccepted: root.feature.sendChatMessage()
            }
            Button {
                objectName: "sendButton"
                Layout.preferredWidth: 32
                Layout.preferredHeight: 32
                text: "\u2191"
                onClicked: root.feature.sendChatMessage()
            }
        }
    }
}
