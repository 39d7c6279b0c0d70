import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovana.Design
import Tovana.Foundation
import Tovana.Results

// The screen a matched call ends on: headline, actions, insights and the
// session card. Every text from the backend is shown as plain text.
Item {
    id: root

    // The route's arguments.
    property string sessionId
    property string roomId
    property real durationMs: 0
    property string endReason: "completed"
    property var participants: []
    property var endedAt
    property var partnerId
    property var partnerName
    property bool partnerBlocked: false
    readonly property alias controller: controller

    VideoCallResultsController {
        id: controller
        services: AppServices
        arguments: ({
            "sessionId": root.sessionId, "roomId": root.roomId, "durationMs": root.durationMs,
            "endReason": root.endReason, "participants": root.participants, "endedAt": root.endedAt,
            "partnerId": root.partnerId, "partnerName": root.partnerName, "partnerBlocked": root.partnerBlocked
        })
        onClipPickerCloseRequested: clipPicker.close()
        onSnackBarRequested: function(message, kind, durationMs) {
            if (kind === "error")
                TvSnackBar.error(message)
            else
                TvSnackBar.success(message)
        }
    }

    Component.onCompleted: controller.start()
    Component.onDestruction: controller.close()

    // The entrance: the page fades in while it settles 30 points upward.
    NumberAnimation on opacity { from: 0; to: 1; duration: 600; easing.type: Easing.InOutQuad }
    transform: Translate {
        NumberAnimation on y { from: 30; to: 0; duration: 600; easing.type: Easing.OutCubic }
    }

    // The page is opaque: it replaces the call, and the window beneath is
    // whatever the last screen left there.
    Rectangle {
        anchors.fill: parent
        color: TovanaTheme.scaffoldBg
    }
    TvRadialGlow {
        anchors.fill: parent
    }

    ColumnLayout {
        id: hero
        objectName: "hero"
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: TovanaTheme.space4 }
        spacing: TovanaTheme.space2

        AppIconButton {
            objectName: "closeButton"
            icon: "close"
            color: TovanaTheme.headerIcon
            onPressed: {
                Haptics.light()
                controller.done()
            }
        }
        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            width: 72; height: 72; radius: 36
            color: TovanaTheme.brand
            TvText {
                anchors.centerIn: parent
                role: "sectionHeading"
                textFormat: Text.PlainText
                color: TovanaTheme.whiteAt(1)
                text: controller.avatarInitial
            }
        }
        TvText {
            objectName: "headline"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            role: "sectionHeading"
            color: TovanaTheme.textPrimary
            text: controller.headline
        }
        TvText {
            objectName: "blockedNote"
            visible: text.length > 0
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            role: "bodySmall"
            color: TovanaTheme.textSecondary
            text: controller.blockedNote
        }
        TvText {
            Layout.alignment: Qt.AlignHCenter
            role: "label"
            color: TovanaTheme.textSecondary
            text: "⏱ " + controller.durationText
        }
    }

    Flickable {
        anchors { left: parent.left; right: parent.right; top: hero.bottom; bottom: parent.bottom }
        anchors.topMargin: TovanaTheme.space4
        contentHeight: body.implicitHeight + TovanaTheme.space10
        clip: true

        ColumnLayout {
            id: body
            width: Math.min(parent.width - 2 * TovanaTheme.space4, 640)
            x: (parent.width - width) / 2
            spacing: TovanaTheme.space3

            // The friend section.
            TvText {
                objectName: "connectedBadge"
                visible: controller.showPartnerSection && controller.isAlreadyFriends
                Layout.alignment: Qt.AlignHCenter
                role: "listTitle"
                color: TovanaTheme.textPrimary
                text: "👥 You're Connected"
            }
            TvText {
                objectName: "sentBadge"
                visible: controller.showPartnerSection && !controller.isAlreadyFriends && controller.friendRequestSent
                Layout.alignment: Qt.AlignHCenter
                role: "listTitle"
                color: TovanaTheme.textPrimary
                text: "✓ Request Sent!"
            }
            TvButton {
                objectName: "friendButton"
                visible: controller.showPartnerSection && !controller.isAlreadyFriends && !controller.friendRequestSent
                Layout.fillWidth: true
                label: controller.partnerAsked ? controller.acceptRequestLabel
                       : controller.friendRequestFailed
                       ? (controller.isSendingFriendRequest ? "Retrying..." : "Tap to retry friend request")
                       : controller.addFriendLabel
                variant: controller.friendRequestFailed && !controller.partnerAsked ? TvButton.Outline : TvButton.Primary
                isLoading: controller.isSendingFriendRequest
                onPressed: controller.partnerAsked ? controller.acceptPartnerRequest() : controller.sendFriendRequest()
            }
            TvButton {
                objectName: "findNewButton"
                Layout.fillWidth: true
                label: "Find Someone New"
                onPressed: controller.findSomeoneNew()
            }
            TvButton {
                objectName: "talkButton"
                visible: controller.canTalkToTovana
                Layout.fillWidth: true
                variant: TvButton.Outline
                label: "Talk to Tovana About This"
                onPressed: controller.talkToTovana()
            }

            TvButton {
                objectName: "shareClipButton"
                visible: controller.highlightCount > 0
                Layout.fillWidth: true
                variant: TvButton.Outline
                label: "Share a Clip"
                onPressed: clipPicker.open()
            }

            Loader {
                objectName: "reflection"
                active: controller.showPartnerSection
                visible: active
                Layout.fillWidth: true
                sourceComponent: ConversationReflectionCard {
                    roomId: root.roomId
                    partnerUserId: root.partnerId
                }
            }

            // Exactly one of: too short, loading, summary, insights.
            TvCard {
                objectName: "tooShortCard"
                visible: controller.isTooShort
                Layout.fillWidth: true
                contentItem: ColumnLayout {
                    spacing: TovanaTheme.space2
                    TvText { Layout.alignment: Qt.AlignHCenter; role: "listTitle"; text: "💬 Conversation too brief" }
                    TvText {
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        secondary: true
                        text: "This conversation was too short to generate meaningful insights. Longer conversations give us more to work with!"
                    }
                }
            }
            TvCard {
                objectName: "loadingCard"
                visible: !controller.isTooShort && controller.isLoadingInsights
                Layout.fillWidth: true
                contentItem: ColumnLayout {
                    spacing: TovanaTheme.space2
                    // One sign of progress: the bar once there is a share to show, the spinner until then.
                    TvSpinner {
                        objectName: "loadingSpinner"
                        visible: controller.progressPercent < 0
                        Layout.alignment: Qt.AlignHCenter
                        diameter: 28
                    }
                    TvText { Layout.alignment: Qt.AlignHCenter; role: "listTitle"; text: controller.loadingLine }
                    TvText {
                        visible: controller.showUsuallyReady
                        Layout.alignment: Qt.AlignHCenter
                        secondary: true
                        text: "Usually ready in ~30 seconds"
                    }
                    Rectangle {
                        objectName: "progressBar"
                        visible: controller.progressPercent >= 0
                        readonly property real value: Math.max(0, Math.min(100, controller.progressPercent)) / 100
                        Layout.fillWidth: true
                        implicitHeight: TovanaTheme.space1_5
                        radius: height / 2
                        color: TovanaTheme.line
                        Rectangle {
                            width: parent.width * parent.value
                            height: parent.height
                            radius: parent.radius
                            color: TovanaTheme.brand
                            Behavior on width { NumberAnimation { duration: 250; easing.type: Easing.OutCubic } }
                        }
                    }
                }
            }
            TvCard {
                objectName: "summaryCard"
                visible: !controller.isTooShort && !controller.isLoadingInsights && !controller.hasInsights
                Layout.fillWidth: true
                contentItem: ColumnLayout {
                    spacing: TovanaTheme.space2
                    TvText { role: "listTitle"; text: "📝 Conversation Summary" }
                    TvText {
                        objectName: "summaryText"
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        font.italic: controller.insightsError === "" && controller.summaryText === ""
                        text: controller.insightsError !== "" ? "ⓘ " + controller.insightsError
                              : controller.summaryText !== "" ? controller.summaryText
                              : "Your conversation insights are being generated. Check back soon!"
                    }
                }
            }
            Repeater {
                objectName: "insightCards"
                model: !controller.isTooShort && !controller.isLoadingInsights ? controller.insightCards : []
                delegate: InsightCard {
                    required property var modelData
                    Layout.fillWidth: true
                    card: modelData
                }
            }

            // The session card.
            TvCard {
                objectName: "sessionCard"
                Layout.fillWidth: true
                contentItem: RowLayout {
                    Repeater {
                        model: [
                            { "icon": "⏱", "value": controller.durationText, "label": "Duration" },
                            { "icon": "✓", "value": controller.sessionStatusText, "label": "Status" },
                            { "icon": "🕒", "value": controller.endedAtText, "label": "Ended" }
                        ]
                        delegate: ColumnLayout {
                            required property var modelData
                            Layout.fillWidth: true
                            spacing: TovanaTheme.space1
                            TvText { Layout.alignment: Qt.AlignHCenter; text: modelData.icon }
                            TvText {
                                Layout.alignment: Qt.AlignHCenter
                                font.bold: true
                                font.pixelSize: modelData.value.length > 10 ? TovanaTheme.fontSizeSm : TovanaTheme.fontSizeLg
                                elide: Text.ElideRight
                                text: modelData.value
                            }
                            TvText { Layout.alignment: Qt.AlignHCenter; role: "bodySmall"; secondary: true; text: modelData.label }
                        }
                    }
                }
            }
            AppTextButton {
                objectName: "backHome"
                Layout.alignment: Qt.AlignHCenter
                // The light blue of text buttons does not read on the light page.
                color: TovanaTheme.isDark ? TovanaTheme.accentBlue : TovanaTheme.brand
                label: "Back to Home"
                onPressed: controller.done()
            }
        }
    }

    Drawer {
        id: clipPicker
        objectName: "clipPicker"
        edge: Qt.BottomEdge
        width: root.width
        height: Math.min(root.height * 0.7, pickerColumn.implicitHeight + 2 * TovanaTheme.space5)
        // Opaque in both palettes: the night's card colour is a veil the page's cards
        // showed through, as if the sheet lay under them.
        background: Rectangle { color: TovanaTheme.modalBg; radius: TovanaTheme.radius5 }

        ColumnLayout {
            id: pickerColumn
            anchors { fill: parent; margins: TovanaTheme.space5 }
            spacing: TovanaTheme.space3
            // The sheet follows the palette: its words take the palette's
            // inks, not the white card's.
            TvText { role: "sectionHeading"; color: TovanaTheme.textPrimary; text: "Share a Clip" }
            TvText {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                color: TovanaTheme.textSecondary
                text: "Your conversation partner will need to approve before it goes live."
            }
            Repeater {
                model: controller.highlightTiles
                delegate: RowLayout {
                    id: tile
                    required property var modelData
                    required property int index
                    Layout.fillWidth: true
                    spacing: TovanaTheme.space3
                    Rectangle {
                        implicitWidth: 56; implicitHeight: 56
                        radius: TovanaTheme.radius2
                        color: TovanaTheme.blackAt(0.85)
                        clip: true
                        TvText { anchors.centerIn: parent; color: TovanaTheme.whiteAt(1); text: "▶" }
                        Image {
                            anchors.fill: parent
                            visible: tile.modelData.thumbnailUrl !== ""
                            source: tile.modelData.thumbnailUrl
                            fillMode: Image.PreserveAspectCrop
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        TvText {
                            Layout.fillWidth: true
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            color: TovanaTheme.textPrimary
                            text: tile.modelData.caption
                        }
                        TvText {
                            role: "bodySmall"
                            color: TovanaTheme.textSecondary
                            textFormat: Text.PlainText
                            text: tile.modelData.subtitle
                        }
                    }
                    TvButton {
                        size: TvButton.Small
                        label: "Share"
                        onPressed: controller.sendClipShareRequest(tile.index)
                    }
                }
            }
        }
    }
}
