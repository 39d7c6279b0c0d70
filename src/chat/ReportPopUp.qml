import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovana.Design
import Tovana.Chat

// The reply rating popup: seven reasons and a field to type or dictate in,
// "Submit" and "Cancel". A tap outside does not close it; Escape, from the
// popup or its field, is Cancel. The controller outlives it: the request and
// its outcome run after it closed.
Popup {
    id: root
    objectName: "reportPopUp"

    required property ReportPopUpController controller

    modal: true
    closePolicy: Popup.NoAutoClose
    parent: Overlay.overlay
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.max(TovanaTheme.space8, Math.round((parent.height - height) / 2)) : 0
    width: parent ? Math.min(parent.width - 2 * TovanaTheme.space4, 440) : 440
    height: parent ? Math.min(implicitHeight, parent.height - 2 * TovanaTheme.space8) : implicitHeight
    padding: 0
    focus: true

    Overlay.modal: Rectangle { color: TovanaTheme.blackAt(0.2) }

    background: Rectangle {
        radius: TovanaTheme.radius4
        color: TovanaTheme.modalBg
        border.width: 1
        border.color: TovanaTheme.cardBorder
    }

    Connections {
        target: root.controller
        function onCloseRequested() { root.close() }
    }

    contentItem: Flickable {
        id: flick
        focus: true
        Keys.onEscapePressed: root.controller.cancel()
        implicitHeight: column.implicitHeight
        contentHeight: column.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: column
            width: flick.width
            spacing: 0

            Item { Layout.preferredHeight: TovanaTheme.space6 }

            // Where the popup's picture stands: the reply the person rates.
            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 72
                Layout.preferredHeight: 72
                radius: 36
                color: TovanaTheme.alpha(TovanaTheme.brand, 0.1)
                TvIcon {
                    anchors.centerIn: parent
                    name: "thumb_down"
                    size: 32
                    width: 32
                    height: 32
                    color: TovanaTheme.brand
                }
            }

            TvText {
                Layout.fillWidth: true
                Layout.topMargin: TovanaTheme.space5
                Layout.leftMargin: TovanaTheme.space4
                Layout.rightMargin: TovanaTheme.space4
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                role: "sectionHeading"
                color: TovanaTheme.textPrimary
                text: "Why did you choose this rating? (optional)"
            }

            Flow {
                objectName: "reasonChips"
                Layout.fillWidth: true
                Layout.topMargin: TovanaTheme.space3_5
                Layout.leftMargin: TovanaTheme.space4
                Layout.rightMargin: TovanaTheme.space4
                spacing: TovanaTheme.space2

                Repeater {
                    model: root.controller.reasons
                    delegate: Rectangle {
                        id: chip
                        required property string modelData
                        required property int index
                        readonly property bool chosen: root.controller.selectedIndex === index
                        objectName: "reasonChip" + index
                        width: chipLabel.implicitWidth + 2 * TovanaTheme.space3
                        height: chipLabel.implicitHeight + 2 * TovanaTheme.space2
                        radius: TovanaTheme.radius2
                        color: chosen ? TovanaTheme.alpha(TovanaTheme.brand, 0.12) : TovanaTheme.faintFill
                        border.width: chosen ? 2 : 1
                        border.color: chosen ? TovanaTheme.brand : TovanaTheme.cardBorder

                        TvText {
                            id: chipLabel
                            anchors.centerIn: parent
                            role: "bodySmall"
                            color: TovanaTheme.textPrimary
                            text: chip.modelData
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: root.controller.chooseReason(chip.index)
                        }
                        TvButtonFeedback {
                            radius: TovanaTheme.radius2
                            veilColor: TovanaTheme.alpha(TovanaTheme.ink, 0.06)
                            onActivated: root.controller.chooseReason(chip.index)
                        }
                    }
                }
            }

            SpeechToTextWidgetSpeech {
                objectName: "feedbackField"
                Layout.fillWidth: true
                Layout.preferredHeight: 160
                Layout.topMargin: TovanaTheme.space5
                Layout.leftMargin: TovanaTheme.space4
                Layout.rightMargin: TovanaTheme.space4
                controller: root.controller.dictation
                text: root.controller.text
                hintText: "Provide additional feedback"
                onEdited: (text) => root.controller.feedbackEdited(text)
            }

            TvButton {
                objectName: "submitButton"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: TovanaTheme.space5
                Layout.preferredWidth: Math.min(column.width - 2 * TovanaTheme.space10, 280)
                label: "Submit"
                onPressed: root.controller.submit()
            }

            TvButton {
                objectName: "cancelButton"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: TovanaTheme.space2
                variant: TvButton.Ghost
                label: "Cancel"
                onPressed: root.controller.cancel()
            }

            Item { Layout.preferredHeight: TovanaTheme.space6 }
        }
    }
}
