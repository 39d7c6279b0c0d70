import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovana.Design
import Tovana.InCall

// The report dialog used outside a call: a reason, a required description
// and the opener's submission. The controller checks; the opener sends.
Rectangle {
    id: root

    readonly property ReportUserDialogController controller: ReportUserDialogController {}

    implicitWidth: 420
    implicitHeight: column.implicitHeight + TovanaTheme.space6 * 2
    radius: TovanaTheme.radius5
    color: TovanaTheme.ink

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: TovanaTheme.space6
        spacing: TovanaTheme.space3

        Label {
            text: "Report User"
            color: TovanaTheme.whiteAt(1)
            font.pixelSize: TovanaTheme.fontSize3xl
            font.bold: true
        }
        Label {
            text: "Why are you reporting this user?"
            color: TovanaTheme.whiteAt(0.7)
            font.pixelSize: TovanaTheme.fontSizeSm
        }
        ComboBox {
            id: picker
            objectName: "reasonPicker"
            Layout.fillWidth: true
            model: root.controller.reasons
            textRole: "label"
            valueRole: "name"
            displayText: currentIndex < 0 ? "Select reason" : currentText
            currentIndex: -1
            enabled: !root.controller.isSubmitting
            onActivated: root.controller.selectedReason = currentValue
            background: Rectangle {
                radius: TovanaTheme.radius2
                color: TovanaTheme.whiteAt(0.06)
                border.color: root.controller.reasonMissing ? TovanaTheme.danger : TovanaTheme.whiteAt(0.2)
            }
        }
        Label {
            text: "Additional details (required)"
            color: TovanaTheme.whiteAt(0.7)
            font.pixelSize: TovanaTheme.fontSizeSm
        }
        TextArea {
            objectName: "descriptionField"
            Layout.fillWidth: true
            Layout.preferredHeight: 96
            placeholderText: "Please describe what happened..."
            wrapMode: TextEdit.Wrap
            enabled: !root.controller.isSubmitting
            text: root.controller.description
            onTextChanged: if (text !== root.controller.description) root.controller.description = text
        }
        Label {
            Layout.alignment: Qt.AlignRight
            text: root.controller.description.length + "/500"
            color: TovanaTheme.whiteAt(0.5)
            font.pixelSize: TovanaTheme.fontSize3xs
        }
        Rectangle {
            objectName: "errorBox"
            Layout.fillWidth: true
            visible: root.controller.errorText.length > 0
            implicitHeight: errorLabel.implicitHeight + TovanaTheme.space2_5 * 2
            radius: TovanaTheme.radius2
            color: TovanaTheme.errorChip
            Label {
                id: errorLabel
                objectName: "errorText"
                anchors.fill: parent
                anchors.margins: TovanaTheme.space2_5
                text: root.controller.errorText
                textFormat: Text.PlainText
                color: TovanaTheme.danger
                wrapMode: Text.Wrap
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: info.implicitHeight + TovanaTheme.space2_5 * 2
            radius: TovanaTheme.radius2
            color: TovanaTheme.whiteAt(0.08)
            Label {
                id: info
                anchors.fill: parent
                anchors.margins: TovanaTheme.space2_5
                text: "Our team will review your report within 24 hours. False reports may result in account restrictions."
                color: TovanaTheme.whiteAt(0.8)
                font.pixelSize: TovanaTheme.fontSizeXs
                wrapMode: Text.Wrap
            }
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            Button {
                objectName: "cancelButton"
                flat: true
                text: "Cancel"
                enabled: !root.controller.isSubmitting
                onClicked: root.controller.cancel()
            }
            Button {
                objectName: "submitButton"
                text: root.controller.isSubmitting ? "" : "Submit Report"
                font.bold: true
                enabled: !root.controller.isSubmitting
                onClicked: root.controller.submit()
                BusyIndicator {
                    anchors.centerIn: parent
                    height: parent.height * 0.6
                    width: height
                    running: root.controller.isSubmitting
                    visible: running
                }
            }
        }
    }
}
