import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovana.Design
import Tovana.Messages

// One friend request on the friends screen: a received one with its answers
// (report, decline, accept) or a sent one that can be cancelled; an answered
// request shows its status chip.
TvGlassCard {
    id: root

    // The controller's row: "requestId", "userId", "name", "avatar",
    // "pending", "blocked", "unseen", "subtitle", "urgent", "chipLabel", "chipTone".
    property var row: ({})
    property bool received: true

    signal acceptClicked()
    signal declineClicked()
    signal reportClicked()
    signal cancelClicked()

    borderRadius: TovanaTheme.radius4
    implicitHeight: line.implicitHeight + 2 * TovanaTheme.space3

    function chipColor(tone) {
        if (tone === "accepted")
            return TovanaTheme.success
        if (tone === "declined")
            return TovanaTheme.danger
        if (tone === "pending")
            return TovanaTheme.warning
        return TovanaTheme.textTertiary
    }

    MouseArea {
        anchors.fill: parent
        enabled: !root.received && root.row.pending === true
        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: root.cancelClicked()
    }

    RowLayout {
        id: line
        anchors.fill: parent
        anchors.margins: TovanaTheme.space3
        spacing: TovanaTheme.space3

        Item {
            Layout.preferredWidth: 48
            Layout.preferredHeight: 48
            DmAvatar {
                anchors.fill: parent
                source: root.row.blocked === true ? "" : (root.row.avatar || "")
                name: root.row.blocked === true ? "!" : (root.row.name || "")
            }
            Rectangle {
                objectName: "unseenMark"
                visible: root.received && root.row.unseen === true
                width: 12
                height: 12
                radius: 6
                x: parent.width - width
                y: 0
                color: TovanaTheme.accentBlue
                border.width: 2
                border.color: TovanaTheme.scaffoldBg
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: TovanaTheme.space0_5
            TvText {
                Layout.fillWidth: true
                role: "listTitle"
                text: root.row.name || ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: root.row.blocked === true ? TovanaTheme.chevronColor : TovanaTheme.textPrimary
            }
            TvText {
                Layout.fillWidth: true
                visible: text.length > 0
                role: "listSubtitle"
                text: root.row.subtitle || ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: root.row.urgent === true ? TovanaTheme.warning : TovanaTheme.textSecondary
            }
        }

        // Answers to a pending received request.
        AppIconButton {
            objectName: "reportButton"
            visible: root.received && root.row.pending === true
            enabled: (root.row.userId || "").length > 0
            icon: "more_vert"
            color: TovanaTheme.textSecondary
            toolTip: "Report this person"
            onPressed: reportMenu.open()
            DmMenu {
                id: reportMenu
                DmMenuItem {
                    text: "Report this person"
                    onTriggered: root.reportClicked()
                }
            }
        }
        AppIconButton {
            objectName: "declineButton"
            visible: root.received && root.row.pending === true
            icon: "close"
            color: TovanaTheme.textSecondary
            toolTip: "Decline"
            onPressed: root.declineClicked()
        }
        TvButton {
            objectName: "acceptButton"
            visible: root.received && root.row.pending === true
            size: TvButton.Small
            label: "Accept"
            onPressed: root.acceptClicked()
        }
        TvButton {
            objectName: "cancelButton"
            visible: !root.received && root.row.pending === true
            size: TvButton.Small
            variant: TvButton.Outline
            label: "Cancel"
            onPressed: root.cancelClicked()
        }
        Rectangle {
            objectName: "statusChip"
            visible: root.row.pending !== true
            radius: TovanaTheme.radius2
            implicitWidth: chipText.implicitWidth + 2 * TovanaTheme.space2
            implicitHeight: chipText.implicitHeight + TovanaTheme.space1
            color: Qt.alpha(root.chipColor(root.row.chipTone), 0.15)
            TvText {
                id: chipText
                anchors.centerIn: parent
                role: "caption"
                text: root.row.chipLabel || ""
                color: root.chipColor(root.row.chipTone)
            }
        }
    }
}
