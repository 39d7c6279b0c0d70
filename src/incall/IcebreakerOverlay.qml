import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovana.Design
import Tovana.InCall

// The movable icebreaker panel: a header to drag it by, the pager of cards,
// chevrons with page dots, and shuffle. Every step goes to the deck.
Rectangle {
    id: root

    required property IcebreakerFeature feature

    implicitWidth: 360
    implicitHeight: column.implicitHeight + TovanaTheme.space4 * 2
    radius: TovanaTheme.radius6
    color: TovanaTheme.blackAt(0.7)

    function goTo(index) {
        pager.setCurrentIndex(index)
    }

    Connections {
        target: root.feature
        function onSyncToPage(index) {
            root.feature.resetSyncFlag()
        }
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: TovanaTheme.space4
        spacing: TovanaTheme.space3

        RowLayout {
            objectName: "header"
            Layout.fillWidth: true
            Label {
                Layout.fillWidth: true
                text: "Icebreaker"
                color: TovanaTheme.whiteAt(1)
                font.pixelSize: TovanaTheme.fontSizeLg
                font.bold: true
                DragHandler {
                    target: null
                    property point last: Qt.point(0, 0)
                    onActiveChanged: last = Qt.point(0, 0)
                    onTranslationChanged: {
                        root.feature.onDragUpdate(translation.x - last.x, translation.y - last.y)
                        last = Qt.point(translation.x, translation.y)
                    }
                }
            }
            ToolButton {
                objectName: "closeButton"
                text: "\u2715"
                onClicked: root.feature.close()
            }
        }

        SwipeView {
            id: pager
            objectName: "pager"
            Layout.fillWidth: true
            Layout.preferredHeight: 200
            clip: true
            currentIndex: root.feature.currentIndex
            onCurrentIndexChanged: if (currentIndex !== root.feature.currentIndex) root.feature.onPageChanged(currentIndex)
            Repeater {
                model: root.feature.questions
                delegate: Item {
                    id: page
                    required property var modelData
                    IcebreakerCard {
                        anchors.fill: parent
                        anchors.leftMargin: TovanaTheme.space2
                        anchors.rightMargin: TovanaTheme.space2
                        category: page.modelData.category
                        question: page.modelData.question
                        cardColour: page.modelData.colour
                    }
                }
            }
        }

        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            ToolButton {
                objectName: "previousButton"
                text: "\u2039"
                opacity: root.feature.currentIndex === 0 ? 0.3 : 1
                onClicked: if (root.feature.currentIndex > 0) root.goTo(root.feature.currentIndex - 1)
            }
            Row {
                spacing: 0
                Repeater {
                    model: root.feature.dotCount
                    delegate: Item {
                        required property int index
                        readonly property bool current: root.feature.dotStart + index === root.feature.currentIndex
                        width: dot.width + 6
                        height: 8
                        Rectangle {
                            id: dot
                            objectName: "pageDot"
                            anchors.centerIn: parent
                            width: parent.current ? 24 : 8
                            height: 8
                            radius: 4
                            color: TovanaTheme.whiteAt(parent.current ? 1 : 0.4)
                        }
                    }
                }
            }
            ToolButton {
                objectName: "nextButton"
                text: "\u203A"
                opacity: root.feature.currentIndex >= root.feature.count - 1 ? 0.3 : 1
                onClicked: if (root.feature.currentIndex < root.feature.count - 1) root.goTo(root.feature.currentIndex + 1)
            }
        }

        Button {
            objectName: "shuffleButton"
            Layout.alignment: Qt.AlignHCenter
            text: "Shuffle"
            onClicked: {
                root.feature.shuffle()
            }
        }
    }
}
