import QtQuick
import Tovana.Design
import Tovana.Intake

// A single-choice question: a tap marks the option at once; the wizard
// writes it and moves on a moment later.
Rectangle {
    id: root
    objectName: "intakeRadioPage"

    required property IntakeWizardState wizard

    color: TovanaTheme.brand

    // Up and Down move the keyboard between the choices; Enter or Space
    // takes the one it is on.
    function focusOption(index) {
        const tile = options.itemAt(index)
        if (tile)
            tile.focusTarget.forceActiveFocus() // qmllint disable type
    }

    IntakeHeader {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: root.wizard.title
        questionIndex: root.wizard.currentIndex
        totalQuestions: root.wizard.totalSteps
        showSkip: root.wizard.canSkip
        onBack: root.wizard.back()
        onSkip: root.wizard.skipForNow()
    }

    TvContentColumn {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        centerVertically: false

        Column {
            width: parent.width
            spacing: TovanaTheme.space2_5

            IntakeInfoBox {
                objectName: "infoBox"
                width: parent.width
                visible: root.wizard.infoText.length > 0
                text: root.wizard.infoText
            }
            Item { width: 1; height: TovanaTheme.space2 }

            Repeater {
                id: options
                model: root.wizard.options
                delegate: Rectangle {
                    id: tile
                    objectName: "option_" + modelData
                    required property string modelData
                    required property int index
                    readonly property Item focusTarget: feedback
                    readonly property bool selected: root.wizard.chosenOption === tile.modelData
                    width: parent.width
                    height: 56
                    radius: TovanaTheme.radius3_5
                    color: selected ? TovanaTheme.white : TovanaTheme.whiteAt(0.9)
                    border.width: selected ? 2 : 1
                    border.color: selected ? TovanaTheme.white : TovanaTheme.whiteAt(0.5)
                    scale: tapArea.pressed ? 0.98 : 1
                    Behavior on scale { NumberAnimation { duration: 120 } }
                    Behavior on color { ColorAnimation { duration: 180 } }

                    // The tile is light in both palettes: the circle keeps
                    // to colours that read on it in both.
                    Rectangle {
                        id: mark
                        objectName: "optionMark"
                        anchors.left: parent.left
                        anchors.leftMargin: TovanaTheme.space4
                        anchors.verticalCenter: parent.verticalCenter
                        width: 22
                        height: 22
                        radius: 11
                        color: "transparent"
                        border.width: 2
                        border.color: tile.selected ? TovanaTheme.brand : TovanaTheme.slate
                        Rectangle {
                            anchors.centerIn: parent
                            width: 12
                            height: 12
                            radius: 6
                            color: TovanaTheme.brand
                            scale: tile.selected ? 1 : 0
                            Behavior on scale { NumberAnimation { duration: 150 } }
                        }
                    }
                    Text {
                        anchors.left: mark.right
                        anchors.leftMargin: TovanaTheme.space3
                        anchors.right: parent.right
                        anchors.rightMargin: TovanaTheme.space4
                        anchors.verticalCenter: parent.verticalCenter
                        text: tile.modelData
                        textFormat: Text.PlainText
                        color: tile.selected ? TovanaTheme.brand : TovanaTheme.ink
                        font.pixelSize: TovanaTheme.fontSizeBase
                        font.weight: Font.DemiBold
                        elide: Text.ElideRight
                    }
                    MouseArea {
                        id: tapArea
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.wizard.chooseOption(tile.modelData)
                    }
                    TvButtonFeedback {
                        id: feedback
                        objectName: "optionKeys"
                        radius: tile.radius
                        veilColor: TovanaTheme.alpha(TovanaTheme.brand, 0.08)
                        onActivated: root.wizard.chooseOption(tile.modelData)
                        Keys.onUpPressed: root.focusOption(tile.index - 1)
                        Keys.onDownPressed: root.focusOption(tile.index + 1)
                    }
                }
            }
        }
    }
}
