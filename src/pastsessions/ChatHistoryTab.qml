import QtQuick
import Tovana.Design
import Tovana.Foundation
import Tovana.PastSessions

// The "Messages" tab: a past session's conversation as read-only bubbles,
// and the way back into it.
Item {
    id: root

    property string sessionId
    readonly property alias controller: controller

    ChatHistoryTabController {
        id: controller
        services: AppServices
        sessionId: root.sessionId
    }

    Component.onCompleted: controller.load()

    Column {
        anchors.centerIn: parent
        spacing: TovanaTheme.space3
        visible: controller.loading
        TvSpinner {
            anchors.horizontalCenter: parent.horizontalCenter
            diameter: 28
            color: TovanaTheme.brand
        }
        TvText {
            text: "Loading chat history..."
            secondary: true
        }
    }

    TvGlassCard {
        objectName: "emptyCard"
        visible: !controller.loading && controller.bubbles.length === 0
        anchors.centerIn: parent
        width: Math.min(parent.width - 2 * TovanaTheme.space4, 420)
        height: emptyColumn.implicitHeight + 2 * TovanaTheme.space6
        Column {
            id: emptyColumn
            anchors.centerIn: parent
            width: parent.width - 2 * TovanaTheme.space4
            spacing: TovanaTheme.space2
            TvIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "chat_bubble_outline"
                size: 40
                width: 40
                height: 40
                color: TovanaTheme.brand
            }
            TvText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                role: "sectionHeading"
                color: TovanaTheme.textPrimary
                text: "No chat messages yet"
            }
            TvText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                secondary: true
                text: "Start a conversation to see your chat history"
            }
        }
    }

    // A conversation's reading width, centred on wide windows.
    Column {
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: TovanaTheme.columnWidth(root.width, TovanaTheme.conversationColumnWidth)
        visible: !controller.loading && controller.bubbles.length > 0
        spacing: TovanaTheme.space3

        TvButton {
            objectName: "continueButton"
            width: parent.width
            label: "Continue this conversation"
            onPressed: controller.continueConversation()
        }

        ListView {
            id: list
            width: parent.width
            height: parent.height - y
            clip: true
            spacing: TovanaTheme.space2
            model: controller.bubbles
            delegate: Item {
                id: row
                required property var modelData
                width: list.width
                height: bubble.height
                readonly property bool mine: modelData.mine

                Rectangle {
                    id: bubble
                    readonly property real maxWidth: row.width - 60
                    width: Math.min(maxWidth, bubbleText.implicitWidth + 2 * TovanaTheme.space3)
                    height: bubbleText.implicitHeight + 2 * TovanaTheme.space2_5
                    anchors.right: row.mine ? parent.right : undefined
                    anchors.left: row.mine ? undefined : parent.left
                    radius: TovanaTheme.radius4
                    color: row.mine ? TovanaTheme.brand : TovanaTheme.cardBg
                    border.width: row.mine ? 0 : 1
                    border.color: TovanaTheme.cardBorder
                    gradient: row.mine ? mineGradient : null

                    Gradient {
                        id: mineGradient
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: TovanaTheme.brand }
                        GradientStop { position: 1; color: Qt.lighter(TovanaTheme.brand, 1.15) }
                    }

                    Text {
                        id: bubbleText
                        x: TovanaTheme.space3
                        y: TovanaTheme.space2_5
                        width: Math.min(implicitWidth, bubble.maxWidth - 2 * TovanaTheme.space3)
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        text: row.modelData.text
                        font.family: TovanaTheme.fontFamily("body")
                        font.pixelSize: TovanaTheme.fontSizeBase
                        font.weight: row.mine ? Font.DemiBold : Font.Normal
                        color: row.mine ? TovanaTheme.white : TovanaTheme.textPrimary
                    }
                }
            }
        }
    }
}
