import QtQuick
import Tovana.Design
import Tovana.Messages

// One row of the thread: the time header, then a text bubble, a card, a
// picture or a voice note. Others'
// rows carry the avatar at the end of a run; in a group each names its sender.
// Everything is drawn as plain text, but for the web addresses of a text,
// which open in the browser (linkedText, from the model).
//
// A long thread makes and reuses many rows while it scrolls, so a row only
// makes the parts it shows: the card, the picture, the voice note, the
// avatar, the marks and the reactions are loaded when the row has them.
// A loader keeps the height of what it last held, so the column's loaders
// are hidden while inactive: a reused row leaves no room for parts it no
// longer shows.
Item {
    id: row

    required property int index
    required property string messageId
    required property string kind
    required property string text
    required property string linkedText
    required property bool isMe
    required property bool showTimestamp
    required property bool showAvatar
    required property string timeText
    required property bool edited
    required property bool sending
    required property var reactions
    // The emoji beyond the chips, drawn as one "+N".
    required property int reactionsMore
    required property var card
    required property string senderName
    required property bool showSenderName
    required property string avatarUrl
    required property string avatarInitial
    required property bool interactive
    required property var media
    required property var textPieces
    required property bool textCut

    required property DmConversationCards cards
    required property DmAudioService audio
    // The list's width; rows lay out inside it.
    required property real rowWidth

    signal longPressed(int index)
    signal linkActivated(string link)
    signal reactionTapped(int index, string emoji)
    signal showMoreRequested(int index)

    readonly property bool isCard: kind !== "text" && kind !== "image" && kind !== "audio"
                                   && card !== undefined && card !== null && card.kind !== undefined
    readonly property bool isMedia: kind === "image" || kind === "audio"
    readonly property bool hasReactions: reactions.length > 0 || reactionsMore > 0
    readonly property real avatarSlot: 36
    readonly property real farGap: 60

    width: rowWidth
    height: column.height

    Column {
        id: column
        width: parent.width
        spacing: 0

        Loader {
            active: row.showTimestamp && !row.isCard
            width: parent.width
            height: active ? 40 : 0
            sourceComponent: Item {
                TvText {
                    objectName: "timeHeader"
                    anchors.centerIn: parent
                    role: "caption"
                    color: TovanaTheme.textSecondary
                    text: row.timeText
                    textFormat: Text.PlainText
                }
            }
        }

        Loader {
            active: row.isCard
            visible: active
            width: parent.width
            sourceComponent: DmCardDelegate {
                card: row.card
                cards: row.cards
                timeText: row.showTimestamp ? row.timeText : ""
            }
        }

        Loader {
            active: row.showSenderName && !row.isCard
            visible: active
            x: row.avatarSlot + TovanaTheme.space3
            width: parent.width - x - row.farGap
            sourceComponent: TvText {
                objectName: "senderName"
                height: implicitHeight + TovanaTheme.space1
                role: "caption"
                color: TovanaTheme.textSecondary
                text: row.senderName
                textFormat: Text.PlainText
                elide: Text.ElideRight
            }
        }

        Item {
            id: line
            visible: !row.isCard
            width: parent.width
            readonly property real shownHeight: row.kind === "image" ? imageBubble.height
                                              : row.kind === "audio" ? voiceBubble.height : bubble.height
            // From the row's own fields, never from `visible`: that reads false
            // while the list itself is hidden (as it is while the thread
            // loads), and rows of no height would make the list build a row
            // for every message to fill its height.
            height: !row.isCard ? Math.max(shownHeight, row.isMe ? 0 : 28) + (row.hasReactions ? 4 : 8) : 0

            Loader {
                active: !row.isMe && row.showAvatar && !row.isCard
                x: TovanaTheme.space1
                y: line.shownHeight - 28
                width: 28
                height: 28
                sourceComponent: DmAvatar {
                    objectName: "rowAvatar"
                    source: row.avatarUrl
                    name: row.avatarInitial
                }
            }

            Loader {
                id: imageBubble
                active: row.kind === "image"
                x: row.isMe ? line.width - width - TovanaTheme.space3 : row.avatarSlot
                sourceComponent: DmImageBubble {
                    objectName: "imageBubble"
                    media: row.media
                    isMe: row.isMe
                }
            }

            Loader {
                id: voiceBubble
                active: row.kind === "audio"
                x: row.isMe ? line.width - width - TovanaTheme.space3 : row.avatarSlot
                width: active ? Math.min(280, line.width - (row.isMe ? TovanaTheme.space3 : row.avatarSlot + row.farGap)) : 0
                sourceComponent: DmVoiceNoteBubble {
                    objectName: "voiceBubble"
                    media: row.media
                    isMe: row.isMe
                    audio: row.audio
                }
            }

            Rectangle {
                id: bubble
                objectName: "bubble"
                visible: !row.isMedia
                readonly property real maxWidth: line.width - (row.isMe ? TovanaTheme.space3 : row.avatarSlot + row.farGap)
                x: row.isMe ? line.width - width - TovanaTheme.space3 : row.avatarSlot
                width: Math.min(maxWidth, Math.max(content.implicitWidth, marks.implicitWidth) + 2 * TovanaTheme.space4)
                height: bubbleColumn.implicitHeight + 2 * TovanaTheme.space2_5
                radius: TovanaTheme.radius5
                color: row.isMe ? TovanaTheme.brand : TovanaTheme.cardBg
                border.width: row.isMe ? 0 : 1
                border.color: TovanaTheme.cardBorder

                Column {
                    id: bubbleColumn
                    // Over the bubble's press area: "Show more" takes its own clicks.
                    z: 1
                    x: TovanaTheme.space4
                    y: TovanaTheme.space2_5
                    width: parent.width - 2 * TovanaTheme.space4
                    spacing: TovanaTheme.space0_5

                    TvText {
                        id: content
                        objectName: "messageText"
                        width: parent.width
                        role: "body"
                        // A long text comes in pieces (the model cuts it): one
                        // text item never lays out all of a huge message. A text
                        // of one piece shows its web addresses as links.
                        readonly property bool linked: row.kind === "text" && row.textPieces.length <= 1
                                                       && !row.textCut && row.linkedText.length > 0
                        text: row.kind === "image" ? "Photo" : row.kind === "audio" ? "Voice message"
                              : linked ? row.linkedText : row.textPieces.length > 0 ? row.textPieces[0] : ""
                        textFormat: linked ? Text.StyledText : Text.PlainText
                        linkColor: color
                        wrapMode: Text.Wrap
                        font.italic: row.kind === "image" || row.kind === "audio"
                        color: row.isMe ? TovanaTheme.white : TovanaTheme.textPrimary
                        horizontalAlignment: Text.AlignLeft
                    }
                    Repeater {
                        model: row.kind === "text" && row.textPieces.length > 1 ? row.textPieces.length - 1 : 0
                        delegate: TvText {
                            required property int index
                            objectName: "messageTextPiece"
                            width: bubbleColumn.width
                            role: "body"
                            text: row.textPieces[index + 1]
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: content.color
                        }
                    }
                    Loader {
                        active: row.textCut
                        visible: active
                        sourceComponent: TvText {
                            objectName: "showMore"
                            role: "caption"
                            font.weight: Font.DemiBold
                            text: "Show more"
                            color: row.isMe ? TovanaTheme.onBrandMuted : TovanaTheme.textSecondary
                            MouseArea {
                                anchors.fill: parent
                                anchors.margins: -TovanaTheme.space1
                                cursorShape: Qt.PointingHandCursor
                                onClicked: row.showMoreRequested(row.index)
                            }
                        }
                    }
                    Row {
                        id: marks
                        anchors.right: parent.right
                        spacing: TovanaTheme.space1
                        visible: row.edited || row.sending
                        Loader {
                            active: row.edited
                            sourceComponent: TvText {
                                objectName: "editedMark"
                                role: "caption"
                                font.italic: true
                                text: "(edited)"
                                color: row.isMe ? TovanaTheme.onBrandMuted : TovanaTheme.textSecondary
                            }
                        }
                        Loader {
                            active: row.sending
                            sourceComponent: TvSpinner {
                                objectName: "sendingMark"
                                diameter: 12
                                strokeWidth: 2
                                color: TovanaTheme.white
                            }
                        }
                    }
                }

                MouseArea {
                    id: bubbleMouse
                    anchors.fill: parent
                    enabled: row.interactive
                    acceptedButtons: Qt.LeftButton | Qt.RightButton
                    pressAndHoldInterval: 450
                    hoverEnabled: content.linked
                    property string linkUnder: ""
                    cursorShape: linkUnder.length > 0 ? Qt.PointingHandCursor : Qt.ArrowCursor
                    function linkAt(x, y) {
                        if (!content.linked)
                            return ""
                        const at = bubbleMouse.mapToItem(content, x, y)
                        return content.linkAt(at.x, at.y)
                    }
                    onPositionChanged: function(mouse) { linkUnder = linkAt(mouse.x, mouse.y) }
                    onExited: linkUnder = ""
                    onPressAndHold: row.longPressed(row.index)
                    onClicked: function(mouse) {
                        if (mouse.button === Qt.RightButton) {
                            row.longPressed(row.index)
                            return
                        }
                        const link = linkAt(mouse.x, mouse.y)
                        if (link.length > 0)
                            row.linkActivated(link)
                    }
                }
            }
        }

        Loader {
            active: row.hasReactions && !row.isCard
            visible: active
            x: row.isMe ? 0 : row.avatarSlot
            width: parent.width - (row.isMe ? TovanaTheme.space3 : row.avatarSlot + row.farGap)
            sourceComponent: Flow {
                objectName: "reactionRow"
                layoutDirection: row.isMe ? Qt.RightToLeft : Qt.LeftToRight
                spacing: TovanaTheme.space1
                bottomPadding: TovanaTheme.space2

                Repeater {
                    model: row.reactions
                    delegate: Rectangle {
                        id: chip
                        required property var modelData
                        objectName: "reactionChip"
                        width: chipRow.implicitWidth + 2 * TovanaTheme.space2
                        height: 28
                        radius: TovanaTheme.radius3_5
                        color: chip.modelData.mine ? TovanaTheme.alpha(TovanaTheme.brand, 0.15) : TovanaTheme.cardBg
                        border.width: 1
                        border.color: chip.modelData.mine ? TovanaTheme.brand : TovanaTheme.cardBorder
                        Row {
                            id: chipRow
                            anchors.centerIn: parent
                            spacing: TovanaTheme.space1
                            TvText {
                                anchors.verticalCenter: parent.verticalCenter
                                text: chip.modelData.emoji
                                textFormat: Text.PlainText
                                font.pixelSize: TovanaTheme.fontSizeSm
                            }
                            TvText {
                                anchors.verticalCenter: parent.verticalCenter
                                role: "caption"
                                text: chip.modelData.count
                                color: chip.modelData.mine ? TovanaTheme.brandText : TovanaTheme.textSecondary
                            }
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: row.reactionTapped(row.index, chip.modelData.emoji)
                        }
                        TvButtonFeedback {
                            radius: chip.radius
                            toolTip: chip.modelData.mine ? "Remove your reaction" : "React with " + chip.modelData.emoji
                            onActivated: row.reactionTapped(row.index, chip.modelData.emoji)
                        }
                    }
                }

                Rectangle {
                    objectName: "reactionsMore"
                    visible: row.reactionsMore > 0
                    width: moreText.implicitWidth + 2 * TovanaTheme.space2
                    height: 28
                    radius: TovanaTheme.radius3_5
                    color: TovanaTheme.cardBg
                    border.width: 1
                    border.color: TovanaTheme.cardBorder
                    TvText {
                        id: moreText
                        anchors.centerIn: parent
                        role: "caption"
                        text: "+" + row.reactionsMore
                        color: TovanaTheme.textSecondary
                    }
                }
            }
        }
    }
}
