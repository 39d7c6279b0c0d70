import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovana.Design
import Tovana.Call
import Tovana.InCall

// The whole in-call chat in a sheet from the bottom, with its own input
// line. Closing it, however it closes, clears the chat's history flag. The
// list reads the chat's history only while the sheet shows: closed, a new
// line costs it nothing.
Popup {
    id: root

    required property ChatFeature feature
    readonly property ChatMessageModel history: root.feature.history

    parent: Overlay.overlay
    modal: true
    dim: true
    focus: true
    padding: 0
    width: parent ? Math.min(parent.width, 640) : 640
    height: parent ? parent.height * 0.75 : 600
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    onOpened: {
        input.forceActiveFocus()
        scroll.frameRebuilt()
        root.rowsBuilt()
    }
    onClosed: root.feature.isHistoryOpen = false

    function rowsBuilt() {
        if (!root.opened)
            return
        if (scroll.scrollAfterBuild(root.history.messageCount, root.history.typingRowShown))
            Qt.callLater(() => list.positionViewAtEnd()) // qmllint disable type
    }
    Connections {
        target: root.history
        function onCountChanged() { root.rowsBuilt() }
    }

    ChatHistoryScroll { id: scroll }

    background: Rectangle {
        color: TovanaTheme.cameraPanel
        radius: 20
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 20
            color: parent.color
        }
    }

    contentItem: ColumnLayout {
        spacing: 0
        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 10
            width: 40
            height: 4
            radius: 2
            color: TovanaTheme.whiteAt(0.3)
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 8
            CallIcon { width: 22; height: 22; name: "timer"; color: TovanaTheme.white }
            Text {
                Layout.fillWidth: true
                text: "Chat History"
                color: TovanaTheme.white
                font.pixelSize: TovanaTheme.fontSizeLg
                font.weight: Font.DemiBold
            }
            Rectangle {
                objectName: "chatHistoryClose"
                width: 32
                height: 32
                radius: 16
                color: TovanaTheme.whiteAt(0.12)
                CallIcon { anchors.centerIn: parent; width: 18; height: 18; name: "close"; color: TovanaTheme.white }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: {
                        Haptics.light()
                        root.close()
                    }
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Column {
                objectName: "chatHistoryEmpty"
                anchors.centerIn: parent
                visible: root.history.count === 0
                spacing: 8
                CallIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 48; height: 48; name: "chat"; color: TovanaTheme.whiteAt(0.3)
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "No messages yet"
                    color: TovanaTheme.whiteAt(0.7)
                    font.pixelSize: TovanaTheme.fontSizeMd
                    font.weight: Font.DemiBold
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Messages will appear here during your call"
                    color: TovanaTheme.whiteAt(0.5)
                    font.pixelSize: TovanaTheme.fontSizeSm
                }
            }
            ListView {
                id: list
                objectName: "chatHistoryList"
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                clip: true
                spacing: 8
                model: root.visible ? root.history : null
                // Lines past what a call keeps are gone; the list says so.
                header: Item {
                    width: ListView.view ? ListView.view.width : 0
                    height: droppedNote.visible ? droppedNote.implicitHeight + 8 : 0
                    Text {
                        id: droppedNote
                        objectName: "chatHistoryDropped"
                        width: parent.width
                        visible: root.history.droppedCount > 0
                        text: "Earlier messages are no longer shown: a call keeps its latest "
                              + root.history.keptLines + "."
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        color: TovanaTheme.whiteAt(0.7)
                        font.pixelSize: TovanaTheme.fontSizeXs
                    }
                }
                delegate: Item {
                    id: row
                    required property string kind
                    required property string sender
                    required property string text
                    required property string timestamp
                    required property bool isOwn
                    width: ListView.view.width
                    height: row.kind === "message" ? bubble.height : typing.height
                    readonly property bool own: row.isOwn
                    Rectangle {
                        id: bubble
                        visible: row.kind === "message"
                        x: row.own ? row.width - width : 0
                        width: Math.min(row.width - 60, bubbleText.implicitWidth + 24)
                        height: bubbleText.implicitHeight + 16
                        radius: 12
                        color: row.own ? TovanaTheme.brand : TovanaTheme.slate
                        // The corner on the message's own side stays sharp.
                        Rectangle {
                            width: 12
                            height: 12
                            color: parent.color
                            anchors.bottom: parent.bottom
                            anchors.left: row.own ? undefined : parent.left
                            anchors.right: row.own ? parent.right : undefined
                            radius: 4
                        }
                        Column {
                            id: bubbleText
                            x: 12
                            y: 8
                            spacing: 2
                            readonly property real implicitWidth: Math.max(sender.implicitWidth, body.implicitWidth,
                                                                           stamp.implicitWidth)
                            Text {
                                id: sender
                                text: row.sender
                                textFormat: Text.PlainText
                                color: TovanaTheme.whiteAt(0.8)
                                font.pixelSize: TovanaTheme.fontSizeXs
                                font.bold: true
                            }
                            Text {
                                id: body
                                width: Math.min(implicitWidth, row.width - 60 - 24)
                                text: row.text
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                color: TovanaTheme.white
                                font.pixelSize: TovanaTheme.fontSizeMd
                            }
                            Text {
                                id: stamp
                                text: row.timestamp
                                textFormat: Text.PlainText
                                color: TovanaTheme.whiteAt(0.6)
                                font.pixelSize: TovanaTheme.fontSize2xs
                            }
                        }
                    }
                    TypingIndicator {
                        id: typing
                        visible: row.kind !== "message"
                        isLocal: row.kind === "localTyping"
                        x: isLocal ? row.width - width : 0
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 8
            TextField {
                id: input
                objectName: "chatHistoryInput"
                Layout.fillWidth: true
                placeholderText: "Message..."
                text: root.feature.messageText
                onTextEdited: root.feature.messageText = text
                onAccepted: root.feature.sendChatMessage()
            }
            Rectangle {
                objectName: "chatHistorySend"
                width: 40
                height: 40
                radius: 20
                color: TovanaTheme.brand
                CallIcon { anchors.centerIn: parent; width: 22; height: 22; name: "arrow_up"; color: TovanaTheme.white }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: {
                        Haptics.light()
                        root.feature.sendChatMessage()
                    }
                }
            }
        }
    }
}
