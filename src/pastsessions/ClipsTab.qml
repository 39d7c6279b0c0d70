import QtQuick
import QtQuick.Layouts
import Tovana.Design
import Tovana.Foundation
import Tovana.PastSessions

// The highlight clips of one past room: followed while the service makes
// them, approved or declined by the partner they name, shared once
// approved, and played when ready.
ColumnLayout {
    id: root

    property var room: ({})
    property string partnerUserId
    readonly property ClipsTabController controller: clips
    readonly property real mediaMaxHeight: 240

    spacing: TovanaTheme.space3

    ClipsTabController {
        id: clips
        services: AppServices
        room: root.room
        partnerUserId: root.partnerUserId
        onNotice: (text, tone) => {
            if (tone === "error")
                TvSnackBar.error(text)
            else if (tone === "warning")
                TvSnackBar.warning(text)
            else
                TvSnackBar.success(text)
        }
    }

    Component.onCompleted: clips.open()
    Component.onDestruction: clips.close()

    ColumnLayout {
        objectName: "loadingState"
        visible: clips.state === "loading"
        Layout.alignment: Qt.AlignHCenter
        spacing: TovanaTheme.space2
        TvSpinner { Layout.alignment: Qt.AlignHCenter; diameter: 32; strokeWidth: 3 }
        TvText { color: TovanaTheme.textSecondary; text: "Loading clips..." }
    }

    GlassCard {
        objectName: "generatingCard"
        visible: clips.state === "generating"
        Layout.fillWidth: true
        padding: TovanaTheme.space6
        implicitHeight: visible ? generating.implicitHeight + 2 * padding : 0
        ColumnLayout {
            id: generating
            width: parent.width
            spacing: TovanaTheme.space2
            TvIcon {
                Layout.alignment: Qt.AlignHCenter
                name: "auto_awesome"
                color: TovanaTheme.brand
                size: 40
                SequentialAnimation on scale {
                    running: clips.state === "generating" && generating.visible
                    loops: Animation.Infinite
                    NumberAnimation { from: 0.9; to: 1.0; duration: 1000; easing.type: Easing.InOutSine }
                    NumberAnimation { from: 1.0; to: 0.9; duration: 1000; easing.type: Easing.InOutSine }
                }
            }
            TvText {
                Layout.alignment: Qt.AlignHCenter
                color: TovanaTheme.textPrimary
                text: "Your clips are being generated..."
            }
            TvText {
                Layout.alignment: Qt.AlignHCenter
                role: "caption"
                color: TovanaTheme.textSecondary
                text: "This usually takes a minute or two"
            }
        }
    }

    ColumnLayout {
        objectName: "noneState"
        visible: clips.state === "none"
        Layout.fillWidth: true
        spacing: TovanaTheme.space2
        TvIcon { Layout.alignment: Qt.AlignHCenter; name: "videocam_off"; color: TovanaTheme.textSecondary; size: 40 }
        TvText { Layout.alignment: Qt.AlignHCenter; color: TovanaTheme.textPrimary; text: "No clips for this conversation" }
        TvText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            role: "caption"
            color: TovanaTheme.textSecondary
            text: "Clips are generated for conversations longer than 60 seconds"
        }
    }

    ColumnLayout {
        objectName: "errorState"
        visible: clips.state === "error"
        Layout.fillWidth: true
        spacing: TovanaTheme.space2
        TvIcon { Layout.alignment: Qt.AlignHCenter; name: "error_outline"; color: TovanaTheme.danger; size: 40 }
        TvText {
            Layout.alignment: Qt.AlignHCenter
            color: TovanaTheme.textPrimary
            textFormat: Text.PlainText
            text: clips.errorMessage !== "" ? clips.errorMessage : "Failed to load clips"
        }
        TvButton {
            Layout.alignment: Qt.AlignHCenter
            label: "Retry"
            onPressed: clips.retry()
        }
    }

    Repeater {
        model: clips.state === "rendering" || clips.state === "ready" ? clips.clips : []
        delegate: GlassCard {
            id: clipCard
            required property var modelData
            objectName: "clip_" + modelData.clipId
            Layout.fillWidth: true
            implicitHeight: clipColumn.implicitHeight

            ColumnLayout {
                id: clipColumn
                width: parent.width
                spacing: TovanaTheme.space2

                Rectangle {
                    objectName: "clipMedia"
                    Layout.fillWidth: true
                    // 16:9, but never so tall that a wide window shows one
                    // clip at a time.
                    Layout.preferredHeight: Math.min(width * 9 / 16, root.mediaMaxHeight)
                    radius: TovanaTheme.radius5
                    color: TovanaTheme.blackAt(0.6)
                    clip: true
                    Image {
                        id: thumbnail
                        anchors.fill: parent
                        visible: clipCard.modelData.thumbnailUrl !== "" && clipCard.modelData.completed
                        source: clipCard.modelData.thumbnailUrl
                        fillMode: Image.PreserveAspectCrop
                        asynchronous: true
                    }
                    TvIcon {
                        objectName: "clipPlaceholder"
                        anchors.centerIn: parent
                        // A playable clip shows its play mark there instead.
                        visible: clipCard.modelData.completed && !clipCard.modelData.canPlay
                                 && thumbnail.status !== Image.Ready
                        name: "videocam"
                        color: TovanaTheme.whiteAt(0.7)
                        size: 32
                    }
                    ColumnLayout {
                        anchors.centerIn: parent
                        visible: clipCard.modelData.inPreparation
                        TvSpinner { Layout.alignment: Qt.AlignHCenter; color: TovanaTheme.white }
                    }
                    TvText {
                        anchors.centerIn: parent
                        visible: clipCard.modelData.failed
                        color: TovanaTheme.white
                        text: "Clip failed to render"
                    }
                    Rectangle {
                        objectName: "playMark"
                        anchors.centerIn: parent
                        visible: clipCard.modelData.canPlay
                        width: 56
                        height: 56
                        radius: 28
                        color: TovanaTheme.blackAt(0.5)
                        TvIcon { anchors.centerIn: parent; name: "play_arrow"; color: TovanaTheme.white; size: 32 }
                    }
                    TapHandler {
                        enabled: clipCard.modelData.canPlay
                        onTapped: root.controller.play(clipCard.modelData.clipId)
                    }
                }

                TvText {
                    Layout.fillWidth: true
                    Layout.leftMargin: TovanaTheme.space3
                    Layout.rightMargin: TovanaTheme.space3
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    color: clipCard.modelData.failed ? TovanaTheme.textSecondary : TovanaTheme.textPrimary
                    text: clipCard.modelData.caption
                }

                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: TovanaTheme.space3
                    Layout.rightMargin: TovanaTheme.space3
                    Layout.bottomMargin: clipCard.modelData.awaitingMyConsent ? 0 : TovanaTheme.space3
                    spacing: TovanaTheme.space2
                    TvText { role: "caption"; color: TovanaTheme.textSecondary; textFormat: Text.PlainText; text: clipCard.modelData.categoryChip }
                    TvText { role: "caption"; color: TovanaTheme.textSecondary; text: clipCard.modelData.durationText }
                    Item { Layout.fillWidth: true }
                    TvText {
                        visible: clipCard.modelData.failed
                        role: "caption"
                        color: TovanaTheme.danger
                        text: "Failed"
                    }
                    TvText {
                        objectName: "renderingMark"
                        visible: clipCard.modelData.inPreparation
                        role: "caption"
                        color: TovanaTheme.textSecondary
                        text: "Rendering..."
                    }
                    TvButton {
                        objectName: "shareButton"
                        Layout.fillWidth: false
                        visible: clipCard.modelData.canShare
                        size: TvButton.Small
                        label: "Share"
                        onPressed: root.controller.share(clipCard.modelData.clipId)
                    }
                }

                RowLayout {
                    visible: clipCard.modelData.awaitingMyConsent
                    Layout.fillWidth: true
                    Layout.margins: TovanaTheme.space3
                    spacing: TovanaTheme.space2
                    TvButton {
                        objectName: "declineButton"
                        Layout.fillWidth: true
                        variant: TvButton.Outline
                        label: "Decline"
                        onPressed: root.controller.decline(clipCard.modelData.clipId)
                    }
                    TvButton {
                        objectName: "approveButton"
                        Layout.fillWidth: true
                        label: "Approve"
                        onPressed: root.controller.approve(clipCard.modelData.clipId)
                    }
                }
            }
        }
    }
}
