import QtQuick
import QtQuick.Layouts
import Tovana.Design
import Tovana.InCall

// The call screen's compact chat panel: the last two lines, both typing
// indicators and the input. The whole conversation is in the history sheet.
// The page gives the width (anchors); the height follows the content, up to
// `maxHeight`.
Rectangle {
    id: root

    required property ChatFeature feature
    signal showHistory()

    readonly property int maxHeight: 200
    readonly property int padding: TovanaTheme.space2_5
    // Room kept free beside a bubble so whose line it is reads at a glance.
    readonly property int bubbleGap: 60
    readonly property bool showPartnerTyping: list.count > 0 && root.feature.isPartnerTyping
    readonly property bool showLocalTyping: list.count > 0 && root.feature.isLocalTyping
    readonly property bool canSend: root.feature.messageText.trim().length > 0

    function focusInput() {
        field.forceEditorFocus()
    }
    function openHistory() {
        Haptics.light()
        root.showHistory()
    }

    implicitWidth: 320
    implicitHeight: Math.min(maxHeight, content.implicitHeight + padding * 2)
    radius: TovanaTheme.radius4
    color: TovanaTheme.blackAt(0.85)
    border.color: TovanaTheme.brand

    // Opening the panel is asking to write: typing goes to the field at once.
    // Deferred, so the click that opened it has finished with the focus.
    onVisibleChanged: if (visible) Qt.callLater(root.focusInput) // qmllint disable type
    Component.onCompleted: if (visible) Qt.callLater(root.focusInput) // qmllint disable type

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: root.padding
        spacing: TovanaTheme.space1_5

        RowLayout {
            id: header
            Layout.fillWidth: true
            spacing: TovanaTheme.space1_5
            TvIcon {
                name: "chat_bubble_outline"
                size: 14
                color: TovanaTheme.whiteAt(0.9)
            }
            Text {
                text: "CHAT"
                color: TovanaTheme.whiteAt(0.9)
                font.pixelSize: TovanaTheme.fontSize2xs
                font.bold: true
                font.letterSpacing: 0.5
            }
            Item { Layout.fillWidth: true }
            // A small pill on the dark panel: light text on a light veil
            // reads at well over 4.5:1.
            Rectangle {
                id: historyButton
                objectName: "historyButton"
                implicitWidth: historyRow.implicitWidth + TovanaTheme.space2 * 2
                implicitHeight: 22
                radius: height / 2
                color: TovanaTheme.whiteAt(historyArea.pressed ? 0.24 : historyArea.containsMouse ? 0.18 : 0.12)
                border.width: historyButton.activeFocus ? 2 : 0
                border.color: TovanaTheme.whiteAt(0.9)
                activeFocusOnTab: true
                Keys.onPressed: (event) => {
                    if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                        event.accepted = true
                        root.openHistory()
                    }
                }
                Row {
                    id: historyRow
                    anchors.centerIn: parent
                    spacing: TovanaTheme.space1
                    TvIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "history"
                        size: 12
                        color: "white"
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "History"
                        color: "white"
                        font.pixelSize: TovanaTheme.fontSize2xs
                        font.weight: Font.DemiBold
                    }
                }
                MouseArea {
                    id: historyArea
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.openHistory()
                }
            }
        }

        // The lines scroll inside the panel; the newest stay in view.
        Flickable {
            id: list
            objectName: "messageList"
            readonly property int count: lineRepeater.count

            // What is left of the panel's height for the lines.
            readonly property real room: root.maxHeight - root.padding * 2 - header.implicitHeight
                                         - inputRow.implicitHeight - content.spacing * 2
                                         - (typingRow.visible ? typingRow.implicitHeight + content.spacing : 0)
            // As many of the newest bubbles as fit whole, so none is shown cut
            // in half; an older one stays a scroll away (and in the history).
            readonly property real fitHeight: {
                let shown = 0
                const total = column.implicitHeight // re-evaluated whenever a bubble comes or resizes
                for (let i = lineRepeater.count - 1; i >= 0; --i) {
                    const item = lineRepeater.itemAt(i)
                    if (!item)
                        break
                    const next = shown + item.height + (shown > 0 ? column.spacing : 0)
                    if (shown > 0 && next > room)
                        break
                    shown = next
                }
                return Math.min(shown, room, total)
            }

            function scrollToEnd() {
                const end = Math.max(0, contentHeight - height)
                if (Math.abs(contentY - end) < 0.5)
                    return
                scrollAnimation.from = contentY
                scrollAnimation.to = end
                scrollAnimation.restart()
            }

            Layout.fillWidth: true
            Layout.preferredHeight: fitHeight
            visible: count > 0
            clip: true
            contentWidth: width
            contentHeight: column.implicitHeight
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: column
                width: list.width
                spacing: TovanaTheme.space1

                Repeater {
                    id: lineRepeater
                    model: root.feature.lastMessages
                    delegate: Item {
                        id: row
                        required property var modelData
                        readonly property bool isOwn: row.modelData.isOwn
                        width: column.width
                        height: bubble.height

                        Rectangle {
                            id: bubble
                            objectName: row.isOwn ? "ownBubble" : "partnerBubble"
                            readonly property real hPad: TovanaTheme.space2_5
                            readonly property real nameGap: TovanaTheme.space2
                            readonly property real naturalWidth: Math.max(
                                senderText.implicitWidth + nameGap + timeText.implicitWidth, bodyText.implicitWidth)
                            // As wide as its text, up to the row less the gap; longer
                            // text wraps at word boundaries.
                            width: Math.min(Math.max(0, row.width - root.bubbleGap), Math.ceil(naturalWidth) + hPad * 2)
                            height: lines.implicitHeight + TovanaTheme.space1_5 * 2
                            x: row.isOwn ? row.width - width : 0
                            radius: TovanaTheme.radius3
                            color: row.isOwn ? TovanaTheme.brand : TovanaTheme.callChatPartner

                            Column {
                                id: lines
                                x: bubble.hPad
                                y: TovanaTheme.space1_5
                                width: bubble.width - bubble.hPad * 2
                                spacing: 1
                                // Who and when on one line, so two lines of chat fit the panel.
                                Item {
                                    width: parent.width
                                    height: Math.max(senderText.implicitHeight, timeText.implicitHeight)
                                    Text {
                                        id: senderText
                                        objectName: "bubbleSender"
                                        width: Math.min(implicitWidth, parent.width - timeText.implicitWidth - bubble.nameGap)
                                        text: row.modelData.sender
                                        textFormat: Text.PlainText
                                        color: TovanaTheme.whiteAt(0.9)
                                        font.pixelSize: TovanaTheme.fontSize2xs
                                        font.bold: true
                                        elide: Text.ElideRight
                                    }
                                    Text {
                                        id: timeText
                                        objectName: "bubbleTime"
                                        anchors.right: parent.right
                                        anchors.baseline: senderText.baseline
                                        text: row.modelData.timestamp
                                        textFormat: Text.PlainText
                                        color: TovanaTheme.whiteAt(0.7)
                                        font.pixelSize: TovanaTheme.fontSize3xs
                                    }
                                }
                                Text {
                                    id: bodyText
                                    objectName: "bubbleText"
                                    width: parent.width
                                    text: row.modelData.text
                                    textFormat: Text.PlainText
                                    color: "white"
                                    font.pixelSize: TovanaTheme.fontSizeSm
                                    wrapMode: Text.Wrap
                                    maximumLineCount: 2
                                    elide: Text.ElideRight
                                }
                            }
                        }
                    }
                }
            }

            NumberAnimation {
                id: scrollAnimation
                target: list
                property: "contentY"
                duration: 300
                easing.type: Easing.OutCubic
            }
            onContentHeightChanged: Qt.callLater(list.scrollToEnd) // qmllint disable type
            onHeightChanged: Qt.callLater(list.scrollToEnd) // qmllint disable type

            TapHandler { onTapped: root.openHistory() }
        }

        Column {
            objectName: "emptyState"
            visible: list.count === 0
            Layout.fillWidth: true
            spacing: TovanaTheme.space0_5
            TvIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "inbox"
                size: 20
                color: TovanaTheme.whiteAt(0.6)
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "No messages yet"
                color: TovanaTheme.whiteAt(0.85)
                font.pixelSize: TovanaTheme.fontSizeXs
                font.weight: Font.DemiBold
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Send a message to start chatting!"
                color: TovanaTheme.whiteAt(0.7)
                font.pixelSize: TovanaTheme.fontSize2xs
            }
        }

        // Both typing pills share one row: the partner's on the left, the
        // local person's on the right, as their bubbles stand.
        Item {
            id: typingRow
            visible: root.showPartnerTyping || root.showLocalTyping
            Layout.fillWidth: true
            implicitHeight: Math.max(partnerTyping.implicitHeight, localTyping.implicitHeight)
            TypingIndicator {
                id: partnerTyping
                objectName: "partnerTyping"
                visible: root.showPartnerTyping
                isLocal: false
            }
            TypingIndicator {
                id: localTyping
                objectName: "localTyping"
                anchors.right: parent.right
                visible: root.showLocalTyping
                isLocal: true
            }
        }

        RowLayout {
            id: inputRow
            Layout.fillWidth: true
            spacing: TovanaTheme.space2

            // The house field on the dark panel: a light veil, white text and
            // a lighter hint, both well over 4.5:1 against the panel. One line:
            // Enter (with or without Shift) sends.
            AppTextField {
                id: field
                objectName: "messageInput"
                Layout.fillWidth: true
                text: root.feature.messageText
                hintText: "Message..."
                textInputAction: "send"
                contentPadding: TovanaTheme.space1_5
                borderRadius: TovanaTheme.radius3
                fillColor: TovanaTheme.whiteAt(0.1)
                textColor: "white"
                hintColor: TovanaTheme.whiteAt(0.65)
                borderColor: TovanaTheme.whiteAt(0.3)
                focusedBorderColor: TovanaTheme.brand
                onTextChanged: {
                    if (text !== root.feature.messageText)
                        root.feature.messageText = text
                }
                onFieldSubmitted: root.feature.sendChatMessage()
                // Whoever focuses the field means its editor.
                onActiveFocusChanged: if (activeFocus) forceEditorFocus()
                // The feature clears the text on sending; the field follows.
                Connections {
                    target: root.feature
                    function onMessageTextChanged() {
                        if (field.text !== root.feature.messageText)
                            field.text = root.feature.messageText
                    }
                }
            }

            Rectangle {
                id: sendButton
                objectName: "sendButton"
                Layout.preferredWidth: 32
                Layout.preferredHeight: 32
                radius: width / 2
                color: TovanaTheme.brand
                opacity: root.canSend ? 1 : 0.5
                scale: sendArea.pressed ? 0.92 : 1
                border.width: sendButton.activeFocus ? 2 : 0
                border.color: "white"
                activeFocusOnTab: true
                Keys.onPressed: (event) => {
                    if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                        event.accepted = true
                        root.feature.sendChatMessage()
                    }
                }
                Behavior on scale { NumberAnimation { duration: 100 } }
                TvIcon {
                    anchors.centerIn: parent
                    name: "arrow_upward"
                    size: 18
                    color: "white"
                }
                MouseArea {
                    id: sendArea
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.feature.sendChatMessage()
                }
            }
        }
    }
}
