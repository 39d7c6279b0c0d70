import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovana.Design

// The AI bio's three sheets: the options, the comparison with the current
// bio, and "A few more conversations". Every bio is shown as plain text.
Item {
    id: root

    // A bio was taken from the comparison sheet ("Edit" or "Accept").
    signal taken(string bio)

    property var options: []
    property string currentBio
    property string chosenBio
    property string notEnoughText

    function showOptions(list, current) {
        options = list
        currentBio = current.trim()
        optionsSheet.open()
    }
    function showCompare(current, chosen) {
        currentBio = current
        chosenBio = chosen
        compareSheet.open()
    }
    function showNotEnoughData(text) {
        notEnoughText = text
        notEnoughSheet.open()
    }

    component Sheet: Popup {
        id: sheet
        default property alias body: sheetColumn.data
        parent: Overlay.overlay
        modal: true
        // Open, the sheet takes the keys: Escape closes it and nothing behind.
        focus: true
        dim: true
        width: Math.min(parent ? parent.width : 400, TovanaTheme.sheetMaxWidth)
        x: parent ? (parent.width - width) / 2 : 0
        // Follows the content as options arrive (the popup alone keeps the
        // height it had when it opened), never taller than the window.
        height: Math.min(parent ? parent.height : 0, sheetColumn.implicitHeight + topPadding + bottomPadding)
        y: parent ? parent.height - height : 0
        padding: TovanaTheme.space5
        topPadding: TovanaTheme.space3
        bottomPadding: TovanaTheme.space10
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        background: Rectangle {
            color: TovanaTheme.modalBg
            radius: TovanaTheme.radius6
            // Square lower corners: the sheet stands on the window's edge.
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: TovanaTheme.radius6
                color: TovanaTheme.modalBg
            }
        }
        contentItem: ColumnLayout {
            id: sheetColumn
            spacing: TovanaTheme.space3
            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 40
                Layout.preferredHeight: 4
                radius: 2
                color: TovanaTheme.textHint
            }
        }
    }

    Sheet {
        id: optionsSheet
        objectName: "bioOptionsSheet"
        TvText {
            text: "Pick a bio"
            role: "sectionHeading"
            color: TovanaTheme.textPrimary
        }
        TvText {
            text: "Based on your conversations and profile"
            role: "bodySmall"
            color: TovanaTheme.textSecondary
        }
        // The options in a column of their own: the sheet's height follows
        // their number and their wrapped lines.
        Column {
            Layout.fillWidth: true
            spacing: TovanaTheme.space3
            Repeater {
            model: root.options
            delegate: Rectangle {
                id: optionCard
                required property string modelData
                required property int index
                objectName: "bioOption" + index
                width: parent ? parent.width : 0
                implicitHeight: optionRow.implicitHeight + TovanaTheme.space3 * 2
                radius: TovanaTheme.radius3
                color: TovanaTheme.faintFill
                border.color: TovanaTheme.cardBorder
                function choose() {
                    optionsSheet.close()
                    root.showCompare(root.currentBio, optionCard.modelData)
                }
                RowLayout {
                    id: optionRow
                    anchors.fill: parent
                    anchors.margins: TovanaTheme.space3
                    spacing: TovanaTheme.space3
                    Rectangle {
                        Layout.preferredWidth: 24
                        Layout.preferredHeight: 24
                        Layout.alignment: Qt.AlignTop
                        radius: 12
                        color: TovanaTheme.alpha(TovanaTheme.brand, 0.15)
                        TvText {
                            anchors.centerIn: parent
                            text: optionCard.index + 1
                            role: "caption"
                            color: TovanaTheme.brand
                        }
                    }
                    TvText {
                        Layout.fillWidth: true
                        text: optionCard.modelData
                        textFormat: Text.PlainText
                        role: "body"
                        color: TovanaTheme.textPrimary
                        wrapMode: Text.Wrap
                    }
                }
                MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: optionCard.choose() }
                TvButtonFeedback { radius: TovanaTheme.radius3; veilColor: TovanaTheme.alpha(TovanaTheme.ink, 0.04); toolTip: "Pick this bio"; onActivated: optionCard.choose() }
            }
        }
        }
    }

    component BioBox: Rectangle {
        id: box
        property string text
        property color tint
        Layout.fillWidth: true
        implicitHeight: boxText.implicitHeight + TovanaTheme.space3 * 2
        radius: TovanaTheme.radius3
        color: TovanaTheme.alpha(tint, 0.05)
        border.color: TovanaTheme.alpha(tint, 0.15)
        TvText {
            id: boxText
            anchors.fill: parent
            anchors.margins: TovanaTheme.space3
            text: box.text
            textFormat: Text.PlainText
            role: "body"
            color: TovanaTheme.textPrimary
            wrapMode: Text.Wrap
        }
    }

    Sheet {
        id: compareSheet
        objectName: "bioCompareSheet"
        TvText {
            text: "Update bio?"
            role: "sectionHeading"
            color: TovanaTheme.textPrimary
        }
        TvText {
            visible: root.currentBio.length > 0
            text: "Current"
            role: "caption"
            color: TovanaTheme.textSecondary
        }
        BioBox {
            objectName: "currentBioBox"
            visible: root.currentBio.length > 0
            text: root.currentBio
            tint: TovanaTheme.danger
        }
        TvText {
            text: "New"
            role: "caption"
            color: TovanaTheme.textSecondary
        }
        BioBox {
            objectName: "newBioBox"
            text: root.chosenBio
            tint: TovanaTheme.success
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: TovanaTheme.space2
            TvButton {
                Layout.fillWidth: true
                label: "Cancel"
                variant: TvButton.Outline
                onPressed: compareSheet.close()
            }
            TvButton {
                Layout.fillWidth: true
                label: "Edit"
                variant: TvButton.Outline
                onPressed: {
                    compareSheet.close()
                    root.taken(root.chosenBio)
                }
            }
            TvButton {
                objectName: "acceptBio"
                Layout.fillWidth: true
                label: "Accept"
                onPressed: {
                    compareSheet.close()
                    root.taken(root.chosenBio)
                }
            }
        }
    }

    Sheet {
        id: notEnoughSheet
        objectName: "notEnoughDataSheet"
        TvIcon {
            Layout.alignment: Qt.AlignHCenter
            name: "videocam"
            size: 48
            width: 48
            height: 48
            color: TovanaTheme.brand
        }
        TvText {
            Layout.alignment: Qt.AlignHCenter
            text: "A few more conversations"
            role: "sectionHeading"
            color: TovanaTheme.textPrimary
        }
        TvText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: root.notEnoughText
            textFormat: Text.PlainText
            role: "body"
            color: TovanaTheme.textSecondary
            wrapMode: Text.Wrap
        }
        TvButton {
            Layout.fillWidth: true
            label: "Got it"
            onPressed: notEnoughSheet.close()
        }
    }
}
