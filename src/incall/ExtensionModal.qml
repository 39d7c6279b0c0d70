import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovana.Design
import Tovana.Foundation
import Tovana.InCall

// The "Keep Talking?" sheet: offer, confirmation and success views over the
// controller's countdown. It only reports the choice; the call applies it.
Rectangle {
    id: root

    readonly property ExtensionModalController controller: ExtensionModalController {
        services: AppServices
    }

    implicitWidth: 420
    // As high as the view it shows: a stack is as high as its tallest view.
    readonly property Item shownView: views.currentIndex === 2 ? successView : views.currentIndex === 1 ? confirmView
                                                                                                        : offerView
    implicitHeight: shownView.implicitHeight + TovanaTheme.space6 * 2
    radius: TovanaTheme.radius5
    color: TovanaTheme.modalBg
    border.color: TovanaTheme.cardBorder

    readonly property color countdownColor: controller.isUrgent ? TovanaTheme.danger : TovanaTheme.brand

    component Countdown: RowLayout {
        spacing: TovanaTheme.space2
        Rectangle {
            width: TovanaTheme.space8
            height: width
            radius: width / 2
            color: "transparent"
            border.width: 3
            border.color: root.countdownColor
            opacity: 0.4 + 0.6 * root.controller.progress
        }
        Label {
            objectName: "timeText"
            text: root.controller.timeText
            color: root.countdownColor
            font.pixelSize: TovanaTheme.fontSizeBase
            font.bold: true
        }
    }

    StackLayout {
        id: views
        anchors.fill: parent
        anchors.margins: TovanaTheme.space6
        currentIndex: root.controller.view === "success" ? 2 : root.controller.view === "confirm" ? 1 : 0

        ColumnLayout {
            id: offerView
            objectName: "offerView"
            spacing: TovanaTheme.space2_5
            Countdown {}
            Label {
                text: "Keep Talking?"
                color: TovanaTheme.textPrimary
                font.pixelSize: TovanaTheme.fontSize3xl
                font.bold: true
            }
            Label {
                text: "Choose how long to extend your session"
                color: TovanaTheme.textSecondary
                font.pixelSize: TovanaTheme.fontSizeSm
            }
            Repeater {
                model: root.controller.offeredOptions
                delegate: TvButton {
                    required property int modelData
                    objectName: "option" + modelData
                    variant: TvButton.Outline
                    label: root.controller.optionLabel(modelData)
                    onPressed: root.controller.selectOption(modelData)
                }
            }
            TvButton {
                objectName: "coverBoth"
                // Chosen, it is filled.
                variant: root.controller.coverBoth ? TvButton.Primary : TvButton.Outline
                label: root.controller.coverBoth ? "Covering both" : "Cover Both"
                onPressed: root.controller.toggleCoverBoth()
            }
            TvButton {
                objectName: "endNextMatch"
                variant: TvButton.Outline
                label: "End + Next Match"
                onPressed: root.controller.endAndNextMatch()
            }
        }

        ColumnLayout {
            id: confirmView
            objectName: "confirmView"
            spacing: TovanaTheme.space2_5
            RowLayout {
                Layout.fillWidth: true
                TvButton {
                    objectName: "backButton"
                    Layout.fillWidth: false
                    variant: TvButton.Ghost
                    size: TvButton.Small
                    label: "Back"
                    onPressed: root.controller.back()
                }
                Item { Layout.fillWidth: true }
                Countdown {}
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: "Extend " + root.controller.selectedLabel + "?"
                color: TovanaTheme.textPrimary
                font.pixelSize: TovanaTheme.fontSize2xl
                font.bold: true
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                visible: root.controller.coverBoth
                text: "Covering both of you"
                color: TovanaTheme.brand
                font.pixelSize: TovanaTheme.fontSizeSm
            }
            TvButton {
                objectName: "confirmButton"
                size: TvButton.Large
                label: "Confirm"
                onPressed: root.controller.confirm()
            }
        }

        ColumnLayout {
            id: successView
            objectName: "successView"
            spacing: TovanaTheme.space2_5
            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                width: 80
                height: width
                radius: width / 2
                color: TovanaTheme.success
                Label {
                    anchors.centerIn: parent
                    text: "\u2713"
                    color: TovanaTheme.whiteAt(1)
                    font.pixelSize: TovanaTheme.fontSize6xl
                }
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: "You're all set!"
                color: TovanaTheme.textPrimary
                font.pixelSize: TovanaTheme.fontSize2xl
                font.bold: true
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: root.controller.successLine
                color: TovanaTheme.textSecondary
                font.pixelSize: TovanaTheme.fontSizeBase
            }
        }
    }
}
