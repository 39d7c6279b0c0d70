import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovana.Design
import Tovana.Messages

// The composer's recipient picker: search, several picks, "Next". Nothing
// above the list changes height as people are picked, so the rows stay
// under the pointer between clicks.
Popup {
    focus: true
    id: sheet

    signal chosen(var entries)

    function openWith(recipients) {
        picker.recipients = recipients
        search.text = ""
        open()
    }

    objectName: "composeSheet"
    // Open, the search takes the keys: typing a name finds the person.
    onOpened: search.forceEditorFocus()
    parent: Overlay.overlay
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    width: parent ? Math.min(parent.width, TovanaTheme.formColumnWidth + 120) : 480
    height: parent ? parent.height * 0.65 : 400
    modal: true
    padding: TovanaTheme.space4
    // Opaque: the page under the sheet must not show through.
    background: Rectangle {
        radius: TovanaTheme.radius5
        color: TovanaTheme.modalBg
        border.color: TovanaTheme.cardBorder
    }

    DmComposePicker {
        id: picker
        objectName: "composePicker"
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: TovanaTheme.space3
        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 40
            implicitHeight: 4
            radius: 2
            color: TovanaTheme.divider
        }
        RowLayout {
            Layout.fillWidth: true
            TvText {
                objectName: "composeTitle"
                Layout.fillWidth: true
                role: "listTitle"
                color: TovanaTheme.textPrimary
                text: picker.title
            }
            TvButton {
                objectName: "nextButton"
                Layout.fillWidth: false
                enabled: picker.selectedIds.length > 0
                label: "Next"
                size: TvButton.Small
                onPressed: {
                    const entries = picker.selected
                    sheet.close()
                    sheet.chosen(entries)
                }
            }
        }
        ListView {
            objectName: "chips"
            Layout.fillWidth: true
            Layout.preferredHeight: 32
            orientation: ListView.Horizontal
            clip: true
            spacing: TovanaTheme.space2
            model: picker.selected
            delegate: Rectangle {
                id: chip
                required property var modelData
                implicitWidth: chipRow.implicitWidth + TovanaTheme.space3
                implicitHeight: 32
                radius: 16
                color: TovanaTheme.faintFill
                RowLayout {
                    id: chipRow
                    anchors.centerIn: parent
                    spacing: TovanaTheme.space1
                    TvText {
                        role: "caption"
                        color: TovanaTheme.textPrimary
                        text: chip.modelData.name
                        textFormat: Text.PlainText
                    }
                    AppIconButton {
                        icon: "close"
                        color: TovanaTheme.textSecondary
                        toolTip: "Remove " + chip.modelData.name
                        onPressed: picker.toggle(chip.modelData.id)
                    }
                }
            }
        }
        AppTextField {
            id: search
            objectName: "composeSearch"
            Layout.fillWidth: true
            hintText: "Search contacts..."
            onTextChanged: picker.setSearchText(text)
        }
        ListView {
            objectName: "recipientList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: picker.filtered
            delegate: Item {
                id: entry
                required property var modelData
                readonly property bool chosen: picker.selectedIds.indexOf(entry.modelData.id) >= 0
                width: ListView.view.width
                height: 56
                MouseArea {
                    anchors.fill: parent
                    onClicked: picker.toggle(entry.modelData.id)
                }
                RowLayout {
                    anchors.fill: parent
                    spacing: TovanaTheme.space3
                    DmAvatar {
                        Layout.preferredWidth: 40
                        Layout.preferredHeight: 40
                        source: entry.modelData.avatar
                        name: entry.modelData.name
                    }
                    TvText {
                        Layout.fillWidth: true
                        role: "listTitle"
                        color: TovanaTheme.textPrimary
                        text: entry.modelData.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                    }
                    Rectangle {
                        implicitWidth: 24
                        implicitHeight: 24
                        radius: 12
                        color: entry.chosen ? TovanaTheme.brand : "transparent"
                        border.width: entry.chosen ? 0 : 2
                        border.color: TovanaTheme.textHint
                        TvIcon {
                            anchors.centerIn: parent
                            visible: entry.chosen
                            name: "check_circle"
                            size: 20
                            width: 20
                            height: 20
                            color: TovanaTheme.white
                        }
                    }
                }
            }
            TvText {
                anchors.centerIn: parent
                visible: parent.count === 0
                role: "listSubtitle"
                color: TovanaTheme.textSecondary
                text: picker.emptyText
            }
        }
    }
}
