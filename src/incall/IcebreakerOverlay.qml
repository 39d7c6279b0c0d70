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
            AppIconButton {
                objectName: "closeButton"
                icon: "close"
                size: ButtonSize.Small
                color: TovanaTheme.white
                onPressed: root.feature.close()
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
            AppIconButton {
                objectName: "previousButton"
                icon: "chevron_right"
                rotation: 180
                size: ButtonSize.Small
                color: TovanaTheme.white
                opacity: root.feature.currentIndex === 0 ? 0.3 : 1
                onPressed: if (root.feature.currentIndex > 0) root.goTo(root.feature.currentIndex - 1)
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
            AppIconButton {
                objectName: "nextButton"
                icon: "chevron_right"
                size: ButtonSize.Small
                color: TovanaTheme.white
                opacity: root.feature.currentIndex >= root.feature.count - 1 ? 0.3 : 1
                onPressed: if (root.feature.currentIndex < root.feature.count - 1) root.goTo(root.feature.currentIndex + 1)
            }
        }

        TvButton {
            objectName: "shuffleButton"
            Layout.fillWidth: true
            label: "Shuffle"
            variant: TvButton.Outline
            size: TvButton.Small
            onPressed: root.feature.shuffle()
        }
    }
}
