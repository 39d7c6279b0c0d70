import QtQuick
import QtQuick.Controls
import Qt.labs.lottieqt
import Tovana.Chat
import Tovana.Design
import Tovana.Foundation
import Tovana.Intake

// A free-text question, typed or dictated; after a dictation that brought
// new words the page moves on by itself, once.
Rectangle {
    id: root
    objectName: "intakeQuestionPage"

    required property IntakeWizardState wizard
    readonly property alias state: question
    readonly property real progress: Math.max(0, Math.min(1, (wizard.currentIndex + 1) / Math.max(1, wizard.totalSteps)))

    color: TovanaTheme.white

    IntakeQuestionPageState {
        id: question
        services: AppServices
        answer: root.wizard.answer
        onNextRequested: root.wizard.next()
    }

    Item {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 96

        AppIconButton {
            id: back
            objectName: "backButton"
            anchors.left: parent.left
            anchors.leftMargin: TovanaTheme.space2
            anchors.top: parent.top
            anchors.topMargin: TovanaTheme.space2
            icon: "arrow_back"
            toolTip: "Back"
            onPressed: root.wizard.back()
        }
        Column {
            anchors.left: back.right
            anchors.leftMargin: TovanaTheme.space2
            anchors.right: skip.left
            anchors.rightMargin: TovanaTheme.space3
            anchors.top: parent.top
            anchors.topMargin: TovanaTheme.space3
            spacing: TovanaTheme.space2
            Row {
                spacing: TovanaTheme.space2
                Text { text: root.wizard.icon; color: TovanaTheme.accentBlue; font.pixelSize: TovanaTheme.fontSizeLg }
                Text { text: "Let's get to know you"; color: TovanaTheme.ink; font.pixelSize: TovanaTheme.fontSizeBase; font.weight: Font.DemiBold }
            }
            Rectangle {
                width: parent.width
                height: 6
                radius: 3
                color: TovanaTheme.alpha(TovanaTheme.warning, 0.2)
                Rectangle {
                    objectName: "progressFill"
                    height: parent.height
                    radius: 3
                    width: parent.width * root.progress
                    color: TovanaTheme.accentBlue
                    Behavior on width { NumberAnimation { duration: 400; easing.type: Easing.InOutQuad } }
                }
            }
            Text {
                objectName: "progressText"
                text: "Question " + (root.wizard.currentIndex + 1) + " of " + root.wizard.totalSteps + " \u00b7 "
                      + (root.wizard.totalSteps - root.wizard.currentIndex - 1) + " left"
                color: TovanaTheme.textSecondary
                font.pixelSize: TovanaTheme.fontSizeXs
            }
        }
        AppTextButton {
            id: skip
            objectName: "skipButton"
            anchors.right: parent.right
            anchors.rightMargin: TovanaTheme.space4
            anchors.top: parent.top
            anchors.topMargin: TovanaTheme.space3
            label: "Save & Skip"
            onPressed: root.wizard.skipForNow()
        }
    }

    TvContentColumn {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        centerVertically: false

        Column {
            width: parent.width
            spacing: TovanaTheme.space3

            LottieAnimation {
                objectName: "questionAnimation"
                width: 120
                height: 120
                source: "qrc:/assets/animations/additional_questions_animation.json"
                loops: LottieAnimation.Infinite
                readonly property bool seen: visible && ActivityMonitor.decorationsRunning
                autoPlay: seen
                onSeenChanged: seen ? play() : pause()
            }
            Text {
                width: parent.width
                text: root.wizard.title
                textFormat: Text.PlainText
                color: TovanaTheme.accentBlue
                font.pixelSize: TovanaTheme.fontSize2xl
                font.weight: Font.Bold
                wrapMode: Text.WordWrap
            }
            Text {
                width: parent.width
                text: root.wizard.subtitle
                textFormat: Text.PlainText
                color: TovanaTheme.textSecondary
                font.pixelSize: TovanaTheme.fontSizeMd
                wrapMode: Text.WordWrap
            }
            Row {
                width: parent.width
                spacing: TovanaTheme.space3
                TextArea {
                    id: field
                    objectName: "answerField"
                    width: parent.width - voice.width - parent.spacing
                    placeholderText: "Tap the mic or type your answer\u2026"
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    font.pixelSize: TovanaTheme.fontSizeLg
                    color: TovanaTheme.ink
                    text: root.wizard.answer ? root.wizard.answer.text : ""
                    onTextChanged: if (root.wizard.answer && root.wizard.answer.text !== text) root.wizard.answer.text = text
                    Keys.onReturnPressed: event => {
                        if (event.modifiers & Qt.ShiftModifier) {
                            event.accepted = false
                        } else {
                            question.submit()
                        }
                    }
                    background: Rectangle {
                        radius: TovanaTheme.radius4
                        color: TovanaTheme.whiteAt(0.8)
                        border.color: field.activeFocus ? TovanaTheme.accentBlue : TovanaTheme.line
                    }
                }
                VoiceInputButton {
                    id: voice
                    textField: field
                    isListening: question.isListening
                    onRecordingToggle: action => question.recordingToggled(action)
                }
            }
            TvButton {
                objectName: "nextButton"
                anchors.right: parent.right
                visible: question.canGoNext
                label: "Next"
                onPressed: question.submit()
            }
        }
    }
}
