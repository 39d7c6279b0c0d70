import QtQuick
import QtQuick.Controls
import Tovana.Design
import Tovana.Foundation
import Tovana.Intake

// The date of birth: month, day and year boxes and a confirm that checks
// the date and the age before the answer is written.
Rectangle {
    id: root
    objectName: "intakeDobPage"

    required property IntakeWizardState wizard
    readonly property alias state: dob

    color: TovanaTheme.brand

    IntakeDobPageState {
        id: dob
        services: AppServices
        answer: root.wizard.answer
        onConfirmed: root.wizard.next()
    }

    Component.onCompleted: monthBox.forceActiveFocus()

    IntakeHeader {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: "Date of birth"
        questionIndex: root.wizard.currentIndex
        totalQuestions: root.wizard.totalSteps
        showSkip: root.wizard.canSkip
        onBack: root.wizard.back()
        onSkip: root.wizard.skipForNow()
    }

    component DobBox: TextField {
        id: box
        property int maxLength: 2
        property string hint
        implicitHeight: 56
        maximumLength: maxLength
        placeholderText: hint
        // Full white: anything fainter falls under 4.5:1 on the brand card.
        placeholderTextColor: TovanaTheme.white
        inputMethodHints: Qt.ImhDigitsOnly
        validator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
        horizontalAlignment: TextInput.AlignHCenter
        color: TovanaTheme.white
        font.pixelSize: TovanaTheme.fontSize2xl
        font.weight: Font.DemiBold
        selectByMouse: true
        // Focus coming to a box, by Tab, a click or the move after a full
        // box, selects what it holds, so a date typed again replaces it. A
        // click places the cursor after the focus came, so the click that
        // brought the focus selects again when it ends (unless it dragged
        // out a selection of its own).
        property bool focusJustCame: false
        onActiveFocusChanged: {
            focusJustCame = activeFocus
            if (activeFocus)
                selectAll()
        }
        onReleased: {
            if (focusJustCame && selectedText.length === 0)
                selectAll()
            focusJustCame = false
        }
        Keys.onPressed: (event) => {
            focusJustCame = false
            event.accepted = false
        }
        background: Rectangle {
            radius: TovanaTheme.radius3
            color: TovanaTheme.whiteAt(0.12)
            border.width: box.activeFocus ? 2 : 1
            border.color: box.activeFocus ? TovanaTheme.white : TovanaTheme.whiteAt(0.3)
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
            spacing: TovanaTheme.space4

            Row {
                spacing: TovanaTheme.space2
                TvIcon { name: "info_circle"; color: TovanaTheme.white; size: 18 }
                Text {
                    text: "Enter your date of birth (18+)."
                    color: TovanaTheme.white
                    font.pixelSize: TovanaTheme.fontSizeSm
                }
            }

            Rectangle {
                width: parent.width
                implicitHeight: card.implicitHeight + TovanaTheme.space4 * 2
                height: implicitHeight
                radius: TovanaTheme.radius4
                color: TovanaTheme.whiteAt(0.14)
                border.color: TovanaTheme.whiteAt(0.25)

                Column {
                    id: card
                    x: TovanaTheme.space4
                    y: TovanaTheme.space4
                    width: parent.width - TovanaTheme.space4 * 2
                    spacing: TovanaTheme.space3

                    Text {
                        text: "Date of birth"
                        color: TovanaTheme.white
                        font.pixelSize: TovanaTheme.fontSizeBase
                        font.weight: Font.DemiBold
                    }
                    Row {
                        width: parent.width
                        spacing: TovanaTheme.space2_5
                        DobBox {
                            id: monthBox
                            objectName: "monthBox"
                            width: 84
                            hint: "MM"
                            text: dob.month
                            KeyNavigation.tab: dayBox
                            onTextEdited: {
                                dob.month = text
                                if (text.length >= 2)
                                    dayBox.forceActiveFocus()
                            }
                            onAccepted: dayBox.forceActiveFocus()
                        }
                        DobBox {
                            id: dayBox
                            objectName: "dayBox"
                            width: 84
                            hint: "DD"
                            text: dob.day
                            KeyNavigation.tab: yearBox
                            onTextEdited: {
                                dob.day = text
                                if (text.length >= 2)
                                    yearBox.forceActiveFocus()
                            }
                            onAccepted: yearBox.forceActiveFocus()
                        }
                        DobBox {
                            id: yearBox
                            objectName: "yearBox"
                            width: parent.width - 84 * 2 - parent.spacing * 2
                            maxLength: 4
                            hint: "YYYY"
                            text: dob.year
                            onTextEdited: dob.year = text
                            onAccepted: dob.confirm()
                        }
                    }
                    Text {
                        text: "MM / DD / YYYY"
                        color: TovanaTheme.white
                        font.pixelSize: TovanaTheme.fontSizeXs
                    }
                    Text {
                        objectName: "dobError"
                        width: parent.width
                        visible: dob.error.length > 0
                        text: dob.error
                        color: TovanaTheme.white
                        font.pixelSize: TovanaTheme.fontSizeSm
                        font.weight: Font.DemiBold
                        wrapMode: Text.WordWrap
                    }
                }
            }

            TvButton {
                objectName: "confirmDate"
                width: parent.width
                variant: TvButton.Outline
                label: "Confirm date"
                onPressed: dob.confirm()
            }
        }
    }
}
