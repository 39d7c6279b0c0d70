import QtQuick
import QtQuick.Layouts
import Tovana.Design
import Tovana.Messages

// One conversation of the inbox: avatar, name with its marks, the preview
// and the age, and the unread pill. Everything is decided by the model.
Item {
    id: row

    required property int index
    required property string channelId
    required property string title
    required property string preview
    required property string ago
    required property string avatar
    required property string badge
    required property bool unread
    required property bool muted
    required property bool isGroup
    property bool selected: false
    // The inbox list has the keyboard and this is its row.
    property bool keyboardFocus: false

    signal opened()
    signal menuRequested(Item item)

    objectName: "channelRow"
    implicitHeight: 76
    Accessible.role: Accessible.Button
    Accessible.name: row.title

    Rectangle {
        anchors.fill: parent
        color: TovanaTheme.brand
        opacity: row.selected ? 0.12 : (mouse.containsMouse ? 0.05 : 0)
        Behavior on opacity { NumberAnimation { duration: 200 } }
    }

    TvFocusRing {
        objectName: "rowFocusRing"
        anchors.margins: 3
        visible: row.keyboardFocus
        radius: TovanaTheme.radius3
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: function(event) {
            if (event.button === Qt.RightButton)
                row.menuRequested(row)
            else
                row.opened()
        }
        onPressAndHold: row.menuRequested(row)
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: TovanaTheme.space4
        anchors.rightMargin: TovanaTheme.space4
        spacing: TovanaTheme.space3

        DmAvatar {
            Layout.preferredWidth: 56
            Layout.preferredHeight: 56
            source: row.avatar
            name: row.title
            isGroup: row.isGroup
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: TovanaTheme.space1
            // The name at its own width, cut only where the row ends; the
            // muted mark follows it.
            Item {
                id: titleRow
                Layout.fillWidth: true
                implicitHeight: titleText.implicitHeight
                TvText {
                    id: titleText
                    objectName: "rowTitle"
                    width: Math.max(0, Math.min(implicitWidth, titleRow.width
                                                - (mutedMark.visible ? mutedMark.width + TovanaTheme.space1 : 0)))
                    role: "listTitle"
                    color: TovanaTheme.textPrimary
                    font.weight: row.unread ? Font.DemiBold : Font.Medium
                    text: row.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                }
                TvIcon {
                    id: mutedMark
                    objectName: "mutedMark"
                    x: titleText.width + TovanaTheme.space1
                    anchors.verticalCenter: titleText.verticalCenter
                    visible: row.muted
                    name: "notifications_off"
                    size: 14
                    width: 14
                    height: 14
                    color: TovanaTheme.textSecondary
                }
            }
            TvText {
                objectName: "rowPreview"
                Layout.fillWidth: true
                role: "listSubtitle"
                color: row.unread ? TovanaTheme.textPrimary : TovanaTheme.textSecondary
                font.weight: row.unread ? Font.Medium : Font.Normal
                text: row.preview
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        ColumnLayout {
            spacing: TovanaTheme.space1
            TvText {
                Layout.alignment: Qt.AlignRight
                role: "caption"
                color: row.unread ? TovanaTheme.brandText : TovanaTheme.textSecondary
                font.weight: row.unread ? Font.DemiBold : Font.Normal
                text: row.ago
            }
            Rectangle {
                objectName: "unreadBadge"
                Layout.alignment: Qt.AlignRight
                visible: row.badge.length > 0
                implicitWidth: Math.max(22, badgeText.implicitWidth + TovanaTheme.space3)
                implicitHeight: 22
                radius: 11
                color: TovanaTheme.brand
                TvText {
                    id: badgeText
                    anchors.centerIn: parent
                    role: "caption"
                    color: TovanaTheme.white
                    font.weight: Font.DemiBold
                    text: row.badge
                }
            }
        }
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 84
        height: 1
        color: TovanaTheme.divider
    }
}
