import QtQuick
import QtQuick.Layouts
import Tovana.Design

// One group found by the search: avatar letter, name, type chip, members
// and the "Join" pill. A press anywhere on the card joins as well. The card
// stays white at night, so its words keep the day's inks.
TvCard {
    id: root

    property var room: ({})

    signal joinRequested()

    objectName: "groupCard"
    implicitHeight: row.implicitHeight + 2 * padding

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.joinRequested()
    }

    RowLayout {
        id: row
        width: parent.width
        spacing: TovanaTheme.space3

        Rectangle {
            width: 48
            height: 48
            radius: 24
            color: TovanaTheme.brand
            TvText {
                anchors.centerIn: parent
                text: root.room.avatarLetter || "?"
                textFormat: Text.PlainText
                role: "listTitle"
                color: TovanaTheme.white
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: TovanaTheme.space1
            TvText {
                objectName: "groupName"
                Layout.fillWidth: true
                text: root.room.name || ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                role: "listTitle"
                color: TovanaTheme.ink
            }
            RowLayout {
                spacing: TovanaTheme.space2
                Rectangle {
                    implicitWidth: chip.implicitWidth + TovanaTheme.space3
                    implicitHeight: chip.implicitHeight + TovanaTheme.space1
                    radius: TovanaTheme.radius2
                    color: TovanaTheme.softSurface
                    TvText {
                        id: chip
                        objectName: "typeChip"
                        anchors.centerIn: parent
                        text: root.room.typeChip || ""
                        textFormat: Text.PlainText
                        role: "caption"
                        color: TovanaTheme.ink
                    }
                }
                TvIcon {
                    name: "person_outline"
                    size: 16
                    width: 16
                    height: 16
                    color: TovanaTheme.slate
                }
                TvText {
                    objectName: "membersText"
                    text: root.room.membersText || ""
                    role: "caption"
                    color: TovanaTheme.slate
                }
            }
        }

        TvButton {
            objectName: "joinButton"
            size: TvButton.Small
            label: "Join"
            onPressed: root.joinRequested()
        }
    }
}
