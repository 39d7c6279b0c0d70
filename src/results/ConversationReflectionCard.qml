import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovana.Design
import Tovana.Foundation
import Tovana.Results

// "Would you chat again?" on the results screen, one phase at a time.
TvCard {
    id: root

    property string roomId
    property string partnerUserId
    readonly property alias controller: controller

    ConversationReflectionController {
        id: controller
        services: AppServices
        roomId: root.roomId
        partnerUserId: root.partnerUserId
    }
    Component.onCompleted: controller.start()

    function answerColor(answer) {
        return answer === "yes" ? TovanaTheme.success : answer === "no" ? TovanaTheme.danger : TovanaTheme.accentBlue
    }

    contentItem: ColumnLayout {
        spacing: TovanaTheme.space3

        ColumnLayout {
            objectName: "prePause"
            visible: controller.phase === "prePause"
            Layout.fillWidth: true
            spacing: TovanaTheme.space2
            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 48
                implicitHeight: 48
                radius: 24
                color: Qt.rgba(TovanaTheme.brand.r, TovanaTheme.brand.g, TovanaTheme.brand.b, 0.12)
                ReflectionGlyph {
                    objectName: "heart"
                    anchors.centerIn: parent
                    name: "heart"
                    size: 24
                    color: TovanaTheme.brand
                }
            }
            TvText {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "Thank you for showing up\nfor that conversation."
            }
        }

        ColumnLayout {
            objectName: "question"
            visible: controller.phase === "question"
            Layout.fillWidth: true
            TvText { Layout.alignment: Qt.AlignHCenter; role: "listTitle"; text: "Would you chat again?" }
            RowLayout {
                Layout.fillWidth: true
                Repeater {
                    model: [{ "label": "Yes", "value": "yes" }, { "label": "Perhaps", "value": "perhaps" },
                            { "label": "No", "value": "no" }]
                    delegate: TvButton {
                        required property var modelData
                        Layout.fillWidth: true
                        variant: TvButton.Outline
                        label: modelData.label
                        onPressed: controller.answerWith(modelData.value)
                    }
                }
            }
        }

        ColumnLayout {
            objectName: "chips"
            visible: controller.phase === "chips"
            Layout.fillWidth: true
            TvText { Layout.alignment: Qt.AlignHCenter; role: "listTitle"; text: controller.chipHeading }
            TvText { Layout.alignment: Qt.AlignHCenter; role: "bodySmall"; secondary: true; text: "Optional — tap one or skip" }
            Flow {
                Layout.fillWidth: true
                spacing: TovanaTheme.space2
                Repeater {
                    model: controller.chips
                    delegate: TvButton {
                        id: chip
                        required property var modelData
                        readonly property bool unsafe: modelData.value === "felt_unsafe"
                        size: TvButton.Small
                        variant: unsafe ? TvButton.Danger : TvButton.Outline
                        // Room for the shield before the label.
                        implicitWidth: Math.max(120, chipLabelWidth.advanceWidth + 48 + (unsafe ? 22 : 0))
                        label: modelData.label
                        onPressed: controller.tapChip(modelData.value)
                        // The button's label type.
                        TextMetrics { id: chipLabelWidth; font.pixelSize: TovanaTheme.fontSizeBase; font.weight: Font.DemiBold; text: chip.label }
                        ReflectionGlyph {
                            objectName: "shield"
                            visible: chip.unsafe
                            name: "shield"
                            size: 16
                            color: chip.contentColor
                            anchors.verticalCenter: parent.verticalCenter
                            x: (chip.width - chipLabelWidth.advanceWidth) / 2 - size - 6
                        }
                    }
                }
            }
            AppTextButton { Layout.alignment: Qt.AlignHCenter; label: "Skip"; onPressed: controller.skip() }
        }

        ColumnLayout {
            objectName: "safety"
            visible: controller.phase === "safety"
            Layout.fillWidth: true
            AppIconButton {
                objectName: "safetyBack"
                icon: "arrow_back"
                color: TovanaTheme.ink
                onPressed: {
                    Haptics.light()
                    controller.backToChips()
                }
            }
            TvText { role: "listTitle"; text: "What happened?" }
            TvText { role: "bodySmall"; secondary: true; text: "Tap all that apply" }
            Flow {
                Layout.fillWidth: true
                spacing: TovanaTheme.space2
                Repeater {
                    model: controller.concernOptions
                    delegate: TvButton {
                        required property var modelData
                        size: TvButton.Small
                        variant: controller.selectedConcerns.indexOf(modelData.value) >= 0 ? TvButton.Primary : TvButton.Outline
                        label: modelData.label
                        onPressed: controller.toggleConcern(modelData.value)
                    }
                }
            }
            TextArea {
                id: details
                Layout.fillWidth: true
                placeholderText: "Optional details..."
                wrapMode: TextEdit.Wrap
                onTextChanged: if (length > 300) remove(300, length)
            }
            TvButton {
                Layout.fillWidth: true
                variant: TvButton.Danger
                opacity: controller.selectedConcerns.length > 0 ? 1 : 0.35
                label: "Submit Report"
                onPressed: controller.submitSafetyConcern(details.text)
            }
        }

        TvText {
            objectName: "submitted"
            visible: controller.phase === "submitted"
            Layout.alignment: Qt.AlignHCenter
            role: "listTitle"
            text: "✓ " + controller.thankYouText
        }
    }
}
