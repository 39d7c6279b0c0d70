import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovana.Design
import Tovana.Messages

// One structured message of the thread drawn as its card; `card` is the
// map the thread's model made with dmCardFields. Other people's words
// (names, captions) are shown as plain text.
Item {
    id: root

    required property var card
    required property DmConversationCards cards
    // The time above the card (under a clip request); empty for none.
    property string timeText

    readonly property string kind: root.card ? (root.card.kind ?? "") : ""
    readonly property bool isMe: root.card ? (root.card.isMe ?? false) : false
    // Own cards keep 60 in from the left; others 36 from the left and 60 from the right.
    readonly property real sideGap: 60

    implicitWidth: 400
    implicitHeight: column.implicitHeight + TovanaTheme.space2 * 2

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: TovanaTheme.space1

        Label {
            objectName: "cardTime"
            Layout.alignment: Qt.AlignHCenter
            visible: root.timeText.length > 0 && root.kind !== "clipStatus" && root.kind !== "clipRequest"
            text: root.timeText
            color: TovanaTheme.textSecondary
            font.pixelSize: TovanaTheme.fontSize2xs
        }

        Loader {
            id: body
            objectName: "cardBody"
            Layout.fillWidth: true
            Layout.preferredHeight: item ? item.implicitHeight : 0 // qmllint disable type
            sourceComponent: root.kind === "call" ? callCard
                           : root.kind === "partyInvite" ? partyCard
                           : root.kind === "partyDisbanded" ? noticeCard
                           : root.kind === "clipRequest" ? clipCard
                           : root.kind === "clipStatus" ? noticeCard
                           : null
        }

        Label {
            Layout.alignment: root.isMe ? Qt.AlignRight : Qt.AlignLeft
            Layout.leftMargin: root.isMe ? 0 : 36
            Layout.rightMargin: root.isMe ? TovanaTheme.space4 : 0
            visible: root.timeText.length > 0 && root.kind === "clipRequest"
            text: root.timeText
            color: TovanaTheme.textSecondary
            font.pixelSize: TovanaTheme.fontSize3xs
        }
    }

    Component {
        id: callCard
        Item {
            implicitHeight: callBox.implicitHeight
            Rectangle {
                id: callBox
                objectName: "callCard"
                x: root.isMe ? root.sideGap : 36
                width: Math.min(parent.width - root.sideGap - (root.isMe ? TovanaTheme.space4 : 36), 320)
                anchors.right: root.isMe ? parent.right : undefined
                anchors.rightMargin: root.isMe ? TovanaTheme.space4 : 0
                implicitHeight: callRow.implicitHeight + TovanaTheme.space3 * 2
                radius: TovanaTheme.radius3
                color: TovanaTheme.cardBg
                border.color: TovanaTheme.cardBorder
                RowLayout {
                    id: callRow
                    anchors.fill: parent
                    anchors.margins: TovanaTheme.space3
                    spacing: TovanaTheme.space3
                    Rectangle {
                        Layout.preferredWidth: 40
                        Layout.preferredHeight: 40
                        radius: 20
                        color: TovanaTheme.alpha(root.card.missed ? TovanaTheme.danger : TovanaTheme.success, 0.15)
                        TvIcon {
                            anchors.centerIn: parent
                            name: root.card.icon
                            size: 20
                            width: 20
                            height: 20
                            color: root.card.missed ? TovanaTheme.danger : TovanaTheme.success
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        Label {
                            objectName: "callTitle"
                            text: root.card.title
                            color: TovanaTheme.textPrimary
                            font.pixelSize: TovanaTheme.fontSizeMd
                            font.weight: Font.DemiBold
                        }
                        Label {
                            objectName: "callSubtitle"
                            text: root.card.subtitle
                            color: root.card.missed ? TovanaTheme.danger : TovanaTheme.textSecondary
                            font.pixelSize: TovanaTheme.fontSizeXs
                        }
                    }
                    TvIcon {
                        name: "arrow_upward"
                        size: 16
                        width: 16
                        height: 16
                        rotation: root.card.outgoing ? 45 : 225
                        color: TovanaTheme.textSecondary
                    }
                }
            }
        }
    }

    Component {
        id: partyCard
        Item {
            id: party
            readonly property string partyId: root.card.partyId
            property string status: root.card.checkable ? root.cards.partyStatus(party.partyId) : ""
            readonly property bool loading: root.card.checkable && (status === "" || status === "loading")
            readonly property bool open: root.card.checkable && status === "lobby"
            // Set by each status answer: the person is in the party already.
            property bool joined: root.card.checkable && root.cards.partyJoined(party.partyId)
            implicitHeight: partyBox.implicitHeight

            Connections {
                target: root.cards
                function onPartyStatusChanged(partyId) {
                    if (partyId !== party.partyId)
                        return
                    party.status = root.cards.partyStatus(party.partyId)
                    party.joined = root.cards.partyJoined(party.partyId)
                    partyLine.text = root.cards.partyLine(party.partyId, root.card.label, root.card.memberCount,
                                                          root.card.maxSize)
                }
            }

            Rectangle {
                id: partyBox
                objectName: "partyInviteCard"
                x: root.isMe ? root.sideGap : 36
                width: Math.min(parent.width - root.sideGap - (root.isMe ? TovanaTheme.space4 : 36), 320)
                anchors.right: root.isMe ? parent.right : undefined
                anchors.rightMargin: root.isMe ? TovanaTheme.space4 : 0
                implicitHeight: partyColumn.implicitHeight + TovanaTheme.space4 * 2
                radius: TovanaTheme.radius4
                gradient: Gradient {
                    GradientStop { position: 0; color: party.open ? TovanaTheme.voicePink : TovanaTheme.slate }
                    GradientStop { position: 1; color: party.open ? TovanaTheme.brand : TovanaTheme.ink }
                }
                ColumnLayout {
                    id: partyColumn
                    anchors.fill: parent
                    anchors.margins: TovanaTheme.space4
                    spacing: TovanaTheme.space2
                    RowLayout {
                        spacing: TovanaTheme.space2
                        TvIcon {
                            name: "auto_awesome"
                            size: 20
                            width: 20
                            height: 20
                            color: TovanaTheme.white
                        }
                        Label {
                            objectName: "partyTitle"
                            Layout.fillWidth: true
                            text: root.card.title
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: TovanaTheme.white
                            font.pixelSize: TovanaTheme.fontSizeMd
                            font.weight: Font.DemiBold
                        }
                    }
                    Label {
                        id: partyLine
                        objectName: "partyLine"
                        text: root.card.checkable ? root.cards.partyLine(party.partyId, root.card.label,
                                                                         root.card.memberCount, root.card.maxSize)
                                                  : root.card.line
                        color: TovanaTheme.whiteAt(0.9)
                        font.pixelSize: TovanaTheme.fontSizeSm
                    }
                    Label {
                        objectName: "partyFooter"
                        visible: root.isMe || (!party.loading && !party.open)
                        text: root.isMe ? "Invite sent" : "Party ended"
                        color: TovanaTheme.whiteAt(0.8)
                        font.pixelSize: TovanaTheme.fontSizeXs
                        font.italic: true
                    }
                    TvSpinner {
                        objectName: "partySpinner"
                        visible: party.loading
                        Layout.preferredWidth: 20
                        Layout.preferredHeight: 20
                    }
                    // In the party already: its lobby opens again (the join
                    // answers as a first one).
                    TvButton {
                        objectName: "openPartyButton"
                        Layout.fillWidth: true
                        visible: party.open && party.joined
                        label: "Open Party"
                        size: TvButton.Small
                        onPressed: root.cards.acceptPartyInvite(party.partyId, root.card.intent)
                    }
                    RowLayout {
                        visible: party.open && !party.joined
                        spacing: TovanaTheme.space2
                        TvButton {
                            objectName: "acceptButton"
                            Layout.fillWidth: true
                            label: "Accept"
                            size: TvButton.Small
                            onPressed: root.cards.acceptPartyInvite(party.partyId, root.card.intent)
                        }
                        TvButton {
                            objectName: "declineButton"
                            Layout.fillWidth: true
                            label: "Decline"
                            size: TvButton.Small
                            variant: TvButton.Outline
                            onPressed: root.cards.declinePartyInvite(party.partyId, root.card.intent)
                        }
                    }
                }
            }
        }
    }

    Component {
        id: noticeCard
        Item {
            implicitHeight: notice.implicitHeight
            Rectangle {
                id: notice
                objectName: "noticeCard"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(noticeRow.implicitWidth + TovanaTheme.space4 * 2, parent.width - TovanaTheme.space8)
                implicitHeight: noticeRow.implicitHeight + TovanaTheme.space2 * 2
                radius: TovanaTheme.radius4
                color: TovanaTheme.faintFill
                border.color: TovanaTheme.cardBorder
                RowLayout {
                    id: noticeRow
                    anchors.centerIn: parent
                    width: Math.min(implicitWidth, parent.width - TovanaTheme.space4 * 2)
                    spacing: TovanaTheme.space2
                    TvIcon {
                        name: root.kind === "partyDisbanded" ? "auto_awesome_outlined"
                            : root.card.approved ? "check_circle" : "close"
                        size: 16
                        width: 16
                        height: 16
                        color: root.kind === "clipStatus" && root.card.approved ? TovanaTheme.success
                                                                               : TovanaTheme.textSecondary
                    }
                    Label {
                        objectName: "noticeText"
                        Layout.fillWidth: true
                        text: root.card.title
                        elide: Text.ElideRight
                        color: TovanaTheme.textPrimary
                        font.pixelSize: TovanaTheme.fontSizeXs
                    }
                }
            }
        }
    }

    Component {
        id: clipCard
        Item {
            id: clip
            readonly property string clipId: root.card.clipId
            property bool answered: root.cards.clipAnswered(clip.clipId)
            implicitHeight: clipBox.implicitHeight

            Connections {
                target: root.cards
                function onRespondedClipsChanged() { clip.answered = root.cards.clipAnswered(clip.clipId) }
            }

            Rectangle {
                id: clipBox
                objectName: "clipRequestCard"
                x: root.isMe ? Math.max(root.sideGap, parent.width - width - TovanaTheme.space4) : 36
                width: Math.min(parent.width - root.sideGap - 36, 300)
                implicitHeight: clipColumn.implicitHeight + TovanaTheme.space4 * 2
                radius: TovanaTheme.radius4
                gradient: Gradient {
                    GradientStop { position: 0; color: TovanaTheme.deepBrand }
                    GradientStop { position: 1; color: TovanaTheme.brand }
                }
                ColumnLayout {
                    id: clipColumn
                    anchors.fill: parent
                    anchors.margins: TovanaTheme.space4
                    spacing: TovanaTheme.space2
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: TovanaTheme.space2
                        TvIcon {
                            Layout.alignment: Qt.AlignTop
                            name: "play_circle_outline"
                            size: 20
                            width: 20
                            height: 20
                            color: TovanaTheme.white
                        }
                        Label {
                            objectName: "clipTitle"
                            Layout.fillWidth: true
                            text: root.card.title
                            textFormat: Text.PlainText
                            // The sender's name and the ask read whole; a
                            // very long name gives way after two lines.
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            color: TovanaTheme.white
                            font.pixelSize: TovanaTheme.fontSizeMd
                            font.weight: Font.DemiBold
                        }
                    }
                    Rectangle {
                        objectName: "clipThumbnail"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 160
                        visible: root.card.thumbnailUrl.length > 0
                        radius: TovanaTheme.radius3
                        color: TovanaTheme.blackAt(0.6)
                        clip: true
                        Image {
                            id: thumbnail
                            anchors.fill: parent
                            source: root.card.thumbnailUrl
                            fillMode: Image.PreserveAspectCrop
                            asynchronous: true
                            visible: status === Image.Ready
                        }
                        TvIcon {
                            anchors.centerIn: parent
                            visible: thumbnail.status === Image.Error
                            name: "videocam"
                            size: 32
                            width: 32
                            height: 32
                            color: TovanaTheme.whiteAt(0.7)
                        }
                        Rectangle {
                            visible: root.card.durationText.length > 0
                            anchors.right: parent.right
                            anchors.bottom: parent.bottom
                            anchors.margins: TovanaTheme.space2
                            width: durationLabel.implicitWidth + TovanaTheme.space2 * 2
                            height: durationLabel.implicitHeight + TovanaTheme.space1 * 2
                            radius: TovanaTheme.radius2
                            color: TovanaTheme.blackAt(0.7)
                            Label {
                                id: durationLabel
                                anchors.centerIn: parent
                                text: root.card.durationText
                                color: TovanaTheme.white
                                font.pixelSize: TovanaTheme.fontSize2xs
                            }
                        }
                    }
                    Label {
                        objectName: "clipCaption"
                        Layout.fillWidth: true
                        text: root.card.caption
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        color: TovanaTheme.whiteAt(0.9)
                        font.pixelSize: TovanaTheme.fontSizeSm
                    }
                    Label {
                        objectName: "clipResponded"
                        visible: root.card.answerable && clip.answered
                        text: "Response sent"
                        color: TovanaTheme.whiteAt(0.8)
                        font.pixelSize: TovanaTheme.fontSizeXs
                        font.italic: true
                    }
                    RowLayout {
                        visible: root.card.answerable && !clip.answered
                        spacing: TovanaTheme.space2
                        TvButton {
                            objectName: "clipDeclineButton"
                            Layout.fillWidth: true
                            label: "Decline"
                            size: TvButton.Small
                            variant: TvButton.Outline
                            onPressed: root.cards.answerClip(clip.clipId, root.card.senderId, false)
                        }
                        TvButton {
                            objectName: "clipApproveButton"
                            Layout.fillWidth: true
                            label: "Approve"
                            size: TvButton.Small
                            onPressed: root.cards.answerClip(clip.clipId, root.card.senderId, true)
                        }
                    }
                }
            }
        }
    }
}
