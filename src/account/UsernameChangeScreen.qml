import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tovana.Foundation
import Tovana.Design
import Tovana.Shell
import Tovana.Account

// Picking a new username: the name is checked 500 ms after the last change,
// and only a name the backend just called available can be confirmed.
Item {
    id: root
    // Shown by the navigator, the screen gives the keys to its field.
    T.StackView.onActivated: field.forceActiveFocus()

    property string currentHandle
    readonly property alias controller: controller

    implicitWidth: 800
    implicitHeight: 600

    UsernameChangeController {
        id: controller
        services: AppServices
        currentHandle: root.currentHandle
        onChanged: AppNavigator.pop()
    }

    Rectangle {
        anchors.fill: parent
        color: TovanaTheme.scaffoldBg
    }

    Item {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 56
        AppIconButton {
            objectName: "backButton"
            anchors.left: parent.left
            anchors.leftMargin: TovanaTheme.space2
            anchors.verticalCenter: parent.verticalCenter
            icon: "arrow_back"
            color: TovanaTheme.textPrimary
            toolTip: "Back"
            onPressed: AppNavigator.pop()
        }
        TvText {
            anchors.centerIn: parent
            text: "Change Username"
            role: "barTitle"
            color: TovanaTheme.textPrimary
        }
    }

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        anchors.leftMargin: Math.max(TovanaTheme.space5, (parent.width - TovanaTheme.formColumnWidth) / 2)
        anchors.rightMargin: anchors.leftMargin
        anchors.topMargin: TovanaTheme.space4
        anchors.bottomMargin: TovanaTheme.space4
        spacing: TovanaTheme.space2

        TvText { text: "Current username"; role: "caption"; color: TovanaTheme.textTertiary }
        TvText {
            objectName: "currentHandle"
            text: "@" + root.currentHandle
            textFormat: Text.PlainText
            role: "bodyLarge"
            color: TovanaTheme.textPrimary
        }
        TvText {
            Layout.topMargin: TovanaTheme.space4
            text: "New username"
            role: "label"
            color: TovanaTheme.textSecondary
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 52
            radius: TovanaTheme.radius3
            color: TovanaTheme.inputFill
            border.width: field.activeFocus ? 2 : 1
            border.color: !field.activeFocus ? TovanaTheme.inputBorder
                        : controller.statusKind === "available" ? TovanaTheme.successText
                        : controller.statusKind === "taken" ? TovanaTheme.danger : TovanaTheme.brand
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: TovanaTheme.space3
                anchors.rightMargin: TovanaTheme.space3
                spacing: TovanaTheme.space1
                TvText { text: "@"; role: "bodyLarge"; color: TovanaTheme.textSecondary }
                T.TextField {
                    id: field
                    objectName: "usernameField"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    padding: 0
                    verticalAlignment: TextInput.AlignVCenter
                    text: controller.text
                    focus: true
                    // The screen exists to type a name: the keys go here at once.
                    Component.onCompleted: forceActiveFocus()
                    TvText {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: field.text.length === 0
                        text: field.placeholderText
                        role: "bodyLarge"
                        color: field.placeholderTextColor
                    }
                    color: TovanaTheme.textPrimary
                    placeholderText: "Enter new username"
                    placeholderTextColor: TovanaTheme.textHint
                    font.pixelSize: TovanaTheme.fontSizeLg
                    selectByMouse: true
                    inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                    onTextEdited: {
                        const cursor = cursorPosition
                        const kept = controller.edit(text)
                        if (kept !== text) {
                            text = kept
                            cursorPosition = Math.min(cursor, kept.length)
                        }
                    }
                    onAccepted: controller.confirm()
                }
            }
        }
        // A long refusal from the backend wraps within the column.
        RowLayout {
            objectName: "availability"
            visible: controller.statusKind !== "idle"
            Layout.fillWidth: true
            spacing: TovanaTheme.space1_5
            readonly property color tone: controller.statusKind === "available" ? TovanaTheme.successText
                                        : controller.statusKind === "taken" ? TovanaTheme.danger
                                        : controller.statusKind === "tooShort" || controller.statusKind === "error" ? TovanaTheme.warningText
                                        : controller.statusKind === "checking" ? TovanaTheme.textSecondary
                                        : TovanaTheme.textTertiary
            TvSpinner {
                visible: controller.statusKind === "checking"
                diameter: 16
                strokeWidth: 2
                Layout.alignment: Qt.AlignTop
            }
            TvIcon {
                visible: controller.statusKind !== "checking"
                name: controller.statusKind === "available" ? "check_circle"
                    : controller.statusKind === "taken" ? "error_circle"
                    : controller.statusKind === "sameAsCurrent" ? "info_circle" : "warning"
                size: 16
                width: 16
                height: 16
                color: parent.tone
                Layout.alignment: Qt.AlignTop
            }
            TvText {
                objectName: "availabilityText"
                Layout.fillWidth: true
                text: controller.statusText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                role: "bodySmall"
                color: parent.tone
                Layout.alignment: Qt.AlignTop
            }
        }

        Item { Layout.fillHeight: true }

        Rectangle {
            objectName: "confirmButton"
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            radius: TovanaTheme.radius3_5
            // Not yet confirmable, it still reads: a neutral fill under the
            // secondary text rather than a pale brand under white.
            color: controller.canConfirm ? TovanaTheme.brand : TovanaTheme.strongFill
            Behavior on color { ColorAnimation { duration: 200 } }
            Text {
                anchors.centerIn: parent
                visible: !controller.isSubmitting
                text: "Confirm Change"
                color: controller.canConfirm ? TovanaTheme.white : TovanaTheme.textSecondary
                font.pixelSize: TovanaTheme.fontSizeLg
                font.weight: Font.DemiBold
            }
            TvSpinner {
                anchors.centerIn: parent
                visible: controller.isSubmitting
                diameter: 22
                color: TovanaTheme.white
            }
            MouseArea {
                anchors.fill: parent
                enabled: controller.canConfirm
                cursorShape: Qt.PointingHandCursor
                onClicked: controller.confirm()
            }
            TvButtonFeedback {
                visible: controller.canConfirm
                radius: TovanaTheme.radius3_5
                toolTip: "Confirm Change"
                onActivated: controller.confirm()
            }
        }
    }
}
