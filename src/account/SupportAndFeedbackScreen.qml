import QtQuick
import QtQuick.Layouts
import Tovana.Design
import Tovana.Foundation
import Tovana.Chat
import Tovana.Account

// The support form: a topic, a text to type or dictate, and "Send".
TvScaffoldSheet {
    id: root
    objectName: "supportAndFeedbackScreen"

    readonly property alias controller: controller

    title: "Support & Feedback"
    // The arrow goes the way Escape does: the open list closes first, and a
    // typed text is not dropped without asking.
    holdsBack: true
    onBack: if (!controller.back()) controller.leave()

    SupportAndFeedbackController {
        id: controller
        services: AppServices
    }

    Component.onCompleted: controller.open()

    TvContentColumn {
        id: page
        anchors.fill: parent
        centerVertically: false
        topPadding: TovanaTheme.space6
        bottomPadding: TovanaTheme.space6
        onBackgroundClicked: root.forceActiveFocus()

        ColumnLayout {
            width: parent.width
            spacing: 0

            TvText {
                Layout.fillWidth: true
                role: "sectionHeading"
                color: TovanaTheme.textPrimary
                text: "Contact Support"
            }
            TvText {
                Layout.fillWidth: true
                Layout.topMargin: TovanaTheme.space2
                role: "bodySmall"
                color: TovanaTheme.textSecondary
                wrapMode: Text.Wrap
                text: "Please pick a topic from the dropdown and leave your feedback. We're here to help with any questions or issues you might have."
            }

            Rectangle {
                id: topicField
                objectName: "topicField"
                Layout.fillWidth: true
                Layout.topMargin: TovanaTheme.space6
                Layout.preferredHeight: 48
                radius: TovanaTheme.radius3
                color: TovanaTheme.inputFill
                border.width: controller.isDropdownOpen ? 2 : 1
                border.color: controller.isDropdownOpen ? TovanaTheme.brand : TovanaTheme.inputBorder

                TvText {
                    objectName: "selectedTopic"
                    anchors.left: parent.left
                    anchors.leftMargin: TovanaTheme.space4
                    anchors.verticalCenter: parent.verticalCenter
                    role: "body"
                    color: controller.hasCategory ? TovanaTheme.textPrimary : TovanaTheme.textHint
                    text: controller.selectedCategory
                }
                TvIcon {
                    anchors.right: parent.right
                    anchors.rightMargin: TovanaTheme.space4
                    anchors.verticalCenter: parent.verticalCenter
                    name: controller.isDropdownOpen ? "unfold_less" : "unfold_more"
                    size: 20
                    width: 20
                    height: 20
                    color: TovanaTheme.textSecondary
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: controller.toggleDropdown()
                }
                TvButtonFeedback {
                    radius: TovanaTheme.radius3
                    veilColor: TovanaTheme.alpha(TovanaTheme.ink, 0.04)
                    toolTip: "Choose a topic"
                    onActivated: controller.toggleDropdown()
                }
            }

            SpeechToTextWidgetSpeech {
                objectName: "messageField"
                Layout.fillWidth: true
                Layout.preferredHeight: 200
                Layout.topMargin: TovanaTheme.space4
                controller: root.controller.dictation
                text: root.controller.text
                hintText: "Brief info"
                hintColor: TovanaTheme.textHint
                onEdited: (text) => root.controller.textEdited(text)
                onTapped: root.controller.textTapped()
            }

            TvButton {
                objectName: "sendButton"
                Layout.fillWidth: true
                Layout.topMargin: TovanaTheme.space6
                label: "Send"
                isLoading: controller.isLoading
                onPressed: controller.submit()
            }
        }

        // The open list lies over what follows the topic field.
        DropDownSupport {
            objectName: "topicList"
            visible: controller.isDropdownOpen
            z: 1
            x: 0
            y: topicField.y + 52
            width: parent.width
            items: controller.categories
            onSelect: (item) => controller.selectCategory(item)
        }
    }

    BaseDialog {
        id: leaveDialog
        objectName: "leaveDialog"
        visible: controller.isAskingToLeave
        title: "Discard your message?"
        message: "What you wrote will be lost."
        actions: [
            DialogAction { label: "Keep editing"; isPrimary: true; onPressed: leaveDialog.done("keep") },
            DialogAction { label: "Discard"; isText: true; onPressed: leaveDialog.done("discard") }
        ]
        onFinished: function(result) {
            if (result === "discard")
                controller.discardAndLeave()
            else
                controller.keepEditing()
        }
    }
}
