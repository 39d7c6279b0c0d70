import QtQuick
import QtQuick.Controls
import Tovana.Design
import Tovana.Intake

// The cultural background: eight categories, each with its entries, and a
// search across both. Tapping an entry answers and moves on.
Rectangle {
    id: root
    objectName: "intakeSelectPage"

    required property IntakeWizardState wizard
    readonly property alias state: select
    property bool showInfo: false

    color: TovanaTheme.brand

    IntakeSelectPageState {
        id: select
        answer: root.wizard.answer
        onEntryChosen: root.wizard.next()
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

    Item {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
        anchors.bottom: parent.bottom

        Column {
            id: top
            anchors.horizontalCenter: parent.horizontalCenter
            width: TovanaTheme.columnWidth(parent.width, TovanaTheme.formColumnWidth)
            topPadding: TovanaTheme.space3
            spacing: TovanaTheme.space3

            Rectangle {
                objectName: "infoPanel"
                width: parent.width
                height: infoColumn.implicitHeight + TovanaTheme.space3 * 2
                radius: TovanaTheme.radius3
                color: TovanaTheme.whiteAt(0.15)
                Column {
                    id: infoColumn
                    x: TovanaTheme.space3
                    y: TovanaTheme.space3
                    width: parent.width - TovanaTheme.space3 * 2
                    spacing: TovanaTheme.space2
                    Item {
                        width: parent.width
                        height: 24
                        Row {
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: TovanaTheme.space2
                            TvIcon { name: "info_circle"; color: TovanaTheme.white; size: 18 }
                            Text {
                                text: "What does this mean?"
                                color: TovanaTheme.white
                                font.pixelSize: TovanaTheme.fontSizeSm
                                font.weight: Font.DemiBold
                            }
                        }
                        TvIcon {
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            name: "chevron_right"
                            rotation: root.showInfo ? -90 : 90
                            color: TovanaTheme.white
                            size: 18
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: root.showInfo = !root.showInfo
                        }
                        TvButtonFeedback {
                            radius: TovanaTheme.radius2
                            toolTip: root.showInfo ? "Hide the explanation" : "Show the explanation"
                            onActivated: root.showInfo = !root.showInfo
                        }
                    }
                    Text {
                        objectName: "infoText"
                        width: parent.width
                        visible: opacity > 0
                        height: root.showInfo ? implicitHeight : 0
                        opacity: root.showInfo ? 1 : 0
                        Behavior on opacity { NumberAnimation { duration: 200 } }
                        text: root.wizard.infoText
                        textFormat: Text.PlainText
                        color: TovanaTheme.white
                        font.pixelSize: TovanaTheme.fontSizeSm
                        wrapMode: Text.WordWrap
                    }
                }
            }

            TextField {
                id: search
                objectName: "searchField"
                width: parent.width
                implicitHeight: 48
                placeholderText: "Search options..."
                placeholderTextColor: TovanaTheme.whiteAt(0.85)
                color: TovanaTheme.white
                font.pixelSize: TovanaTheme.fontSizeBase
                leftPadding: TovanaTheme.space10
                text: select.query
                onTextEdited: select.query = text
                Keys.onEscapePressed: event => {
                    if (text.length > 0) {
                        select.query = ""
                        event.accepted = true
                    } else {
                        event.accepted = false
                    }
                }
                background: Rectangle {
                    radius: TovanaTheme.radius3
                    color: TovanaTheme.whiteAt(0.15)
                    border.width: search.activeFocus ? 2 : 1
                    border.color: search.activeFocus ? TovanaTheme.white : TovanaTheme.whiteAt(0.3)
                    TvIcon {
                        anchors.left: parent.left
                        anchors.leftMargin: TovanaTheme.space3
                        anchors.verticalCenter: parent.verticalCenter
                        name: "search"
                        color: TovanaTheme.white
                        size: 20
                    }
                }
            }

            Item {
                objectName: "backToCategories"
                visible: select.selectedCategory.length > 0
                width: parent.width
                height: visible ? 40 : 0
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: TovanaTheme.space2
                    TvIcon { name: "arrow_back_ios_new"; color: TovanaTheme.white; size: 16 }
                    Text {
                        text: "Back to categories"
                        color: TovanaTheme.white
                        font.pixelSize: TovanaTheme.fontSizeSm
                        font.weight: Font.DemiBold
                    }
                }
                Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: TovanaTheme.whiteAt(0.3) }
                MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: select.backToCategories() }
                TvButtonFeedback { radius: TovanaTheme.radius2; onActivated: select.backToCategories() }
            }
        }

        ListView {
            id: list
            objectName: "optionList"
            anchors.top: top.bottom
            anchors.topMargin: TovanaTheme.space2
            anchors.bottom: parent.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            width: top.width
            clip: true
            model: select.rows
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            delegate: Item {
                id: row
                required property var modelData
                width: ListView.view.width
                height: 52
                Text {
                    anchors.left: parent.left
                    anchors.leftMargin: TovanaTheme.space1
                    anchors.right: markIcon.left
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.modelData.text
                    textFormat: Text.PlainText
                    color: TovanaTheme.white
                    font.pixelSize: TovanaTheme.fontSizeBase
                    font.weight: row.modelData.isCategory ? Font.DemiBold : Font.Normal
                    elide: Text.ElideRight
                }
                TvIcon {
                    id: markIcon
                    anchors.right: parent.right
                    anchors.rightMargin: TovanaTheme.space1
                    anchors.verticalCenter: parent.verticalCenter
                    visible: row.modelData.isCategory || row.modelData.checked
                    name: row.modelData.isCategory ? "chevron_right" : "check_circle"
                    color: TovanaTheme.white
                    size: 20
                }
                Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: TovanaTheme.whiteAt(0.2) }
                MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: select.tap(row.modelData.text) }
                TvButtonFeedback {
                    radius: TovanaTheme.radius1
                    onActivated: select.tap(row.modelData.text)
                }
            }
        }
    }
}
