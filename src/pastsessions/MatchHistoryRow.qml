import QtQuick
import QtQuick.Layouts
import Tovana.Design

// One match-history row as the controller decided it: a partner (or the
// stacked avatars of a group), the title, the time spent and when, and the
// friendship badge. The badge is a label; the row is the control. A blocked
// partner's row takes no tap.
Item {
    id: root

    required property var row
    required property int index
    readonly property bool isGroup: root.row.kind === "group"
    readonly property bool tappable: !root.row.blocked

    signal activated()

    implicitHeight: card.implicitHeight
    activeFocusOnTab: root.tappable
    Keys.onReturnPressed: root.activated()
    Keys.onSpacePressed: root.activated()

    GlassCard {
        id: card
        anchors.left: parent.left
        anchors.right: parent.right
        padding: TovanaTheme.space3_5
        implicitHeight: content.implicitHeight + 2 * padding

        RowLayout {
            id: content
            width: parent.width
            spacing: TovanaTheme.space3

            // One partner: the picture, a block mark or a person.
            Rectangle {
                visible: !root.isGroup
                Layout.preferredWidth: 56
                Layout.preferredHeight: 56
                radius: 28
                color: TovanaTheme.avatarFallbackBg
                clip: true
                Image {
                    anchors.fill: parent
                    visible: (root.row.avatarUrl || "") !== ""
                    source: root.row.avatarUrl || ""
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                }
                TvIcon {
                    anchors.centerIn: parent
                    visible: !root.row.avatarUrl
                    name: "person_outline"
                    color: TovanaTheme.textSecondary
                    size: 28
                }
            }

            // A group: up to four overlapping avatars and the rest counted.
            Item {
                visible: root.isGroup
                Layout.preferredWidth: root.isGroup
                    ? 36 + 24 * ((root.row.avatars || []).length - 1 + (root.row.moreCount > 0 ? 1 : 0)) : 0
                Layout.preferredHeight: 40
                Repeater {
                    model: root.isGroup ? root.row.avatars : []
                    delegate: Rectangle {
                        required property string modelData
                        required property int index
                        x: index * 24
                        y: 2
                        width: 36
                        height: 36
                        radius: 18
                        color: TovanaTheme.avatarFallbackBg
                        border.width: 2
                        border.color: TovanaTheme.cardBg
                        clip: true
                        Image {
                            anchors.fill: parent
                            anchors.margins: 2
                            visible: parent.modelData !== ""
                            source: parent.modelData
                            fillMode: Image.PreserveAspectCrop
                            asynchronous: true
                        }
                        TvIcon {
                            anchors.centerIn: parent
                            visible: parent.modelData === ""
                            name: "person_outline"
                            color: TovanaTheme.textSecondary
                            size: 18
                        }
                    }
                }
                Rectangle {
                    visible: root.isGroup && root.row.moreCount > 0
                    x: 24 * (root.isGroup ? root.row.avatars.length : 0)
                    y: 2
                    width: 36
                    height: 36
                    radius: 18
                    color: TovanaTheme.brand
                    border.width: 2
                    border.color: TovanaTheme.cardBg
                    TvText {
                        anchors.centerIn: parent
                        role: "caption"
                        color: TovanaTheme.white
                        text: "+" + (root.row.moreCount || 0)
                    }
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: TovanaTheme.space1

                RowLayout {
                    spacing: TovanaTheme.space2
                    TvText {
                        objectName: "rowTitle"
                        Layout.fillWidth: !root.isGroup
                        role: "listTitle"
                        color: TovanaTheme.textPrimary
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        text: root.row.title
                    }
                    Rectangle {
                        visible: root.isGroup
                        radius: TovanaTheme.radius2
                        color: TovanaTheme.translucent(TovanaTheme.brand, 0.2)
                        implicitWidth: groupCount.implicitWidth + 2 * TovanaTheme.space2
                        implicitHeight: groupCount.implicitHeight + TovanaTheme.space1
                        TvText {
                            id: groupCount
                            anchors.centerIn: parent
                            role: "caption"
                            color: TovanaTheme.textPrimary
                            text: root.isGroup ? root.row.countChip : ""
                        }
                    }
                    Item { visible: root.isGroup; Layout.fillWidth: true }
                }
                TvText {
                    visible: root.isGroup
                    Layout.fillWidth: true
                    role: "bodySmall"
                    color: TovanaTheme.textSecondary
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    text: root.row.namesLine || ""
                }
                RowLayout {
                    spacing: TovanaTheme.space1_5
                    TvIcon { name: "videocam"; color: TovanaTheme.textSecondary; size: 16 }
                    TvText {
                        objectName: "rowDetails"
                        role: "caption"
                        color: TovanaTheme.textSecondary
                        text: root.row.durationText + " · " + root.row.ageText
                    }
                    Rectangle {
                        visible: !root.isGroup && (root.row.countChip || "") !== ""
                        radius: TovanaTheme.radius2
                        color: TovanaTheme.faintFill
                        implicitWidth: repeatChip.implicitWidth + 2 * TovanaTheme.space1_5
                        implicitHeight: repeatChip.implicitHeight + TovanaTheme.space0_5
                        TvText {
                            id: repeatChip
                            anchors.centerIn: parent
                            role: "caption"
                            color: TovanaTheme.textPrimary
                            text: root.isGroup ? "" : (root.row.countChip || "")
                        }
                    }
                }
            }

            Rectangle {
                objectName: "badge"
                visible: root.row.badge !== ""
                radius: TovanaTheme.radius3
                color: root.row.badgeTone === "friend" ? TovanaTheme.translucent(TovanaTheme.success, 0.15)
                     : root.row.badgeTone === "pending" ? TovanaTheme.translucent(TovanaTheme.warning, 0.15)
                     : TovanaTheme.brand
                border.width: root.row.badgeTone === "brand" ? 0 : 1
                border.color: root.row.badgeTone === "friend" ? TovanaTheme.translucent(TovanaTheme.success, 0.3)
                            : TovanaTheme.translucent(TovanaTheme.warning, 0.3)
                implicitWidth: badgeText.implicitWidth + 2 * TovanaTheme.space3
                implicitHeight: badgeText.implicitHeight + TovanaTheme.space1_5
                TvText {
                    id: badgeText
                    anchors.centerIn: parent
                    role: "caption"
                    font.weight: Font.DemiBold
                    color: root.row.badgeTone === "brand" ? TovanaTheme.white : TovanaTheme.textPrimary
                    text: root.row.badge
                }
            }
        }
    }

    TapHandler {
        enabled: root.tappable
        onTapped: root.activated()
    }
    HoverHandler {
        enabled: root.tappable
        cursorShape: Qt.PointingHandCursor
    }
    TvFocusRing {
        visible: root.activeFocus
        radius: TovanaTheme.radius5
    }
}
