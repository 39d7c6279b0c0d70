import QtQuick
import QtQuick.Layouts
import Tovana.Design
import Tovana.PastSessions

// The memories by topic, two cards a row on a wide window, and the folded
// group of possible memories at the end.
Flickable {
    id: root

    required property MemoryGraphScreenController controller
    readonly property bool twoColumns: width >= 600
    readonly property real cardWidth: twoColumns ? (width - 56) / 2 : width - 2 * TovanaTheme.space5

    contentHeight: content.implicitHeight + 2 * TovanaTheme.space5
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    ColumnLayout {
        id: content
        x: root.twoColumns ? 20 : TovanaTheme.space5
        y: TovanaTheme.space5
        width: root.width - 2 * x
        spacing: TovanaTheme.space4

        Repeater {
            objectName: "sections"
            model: root.controller.sections
            delegate: ColumnLayout {
                id: section
                required property var modelData
                Layout.fillWidth: true
                spacing: TovanaTheme.space3
                TvText {
                    objectName: "sectionHeading"
                    text: section.modelData.heading
                    textFormat: Text.PlainText
                    font.pixelSize: TovanaTheme.fontSizeLg
                    font.bold: true
                    color: TovanaTheme.textPrimary
                }
                MemoryCardGrid {
                    cards: section.modelData.cards
                    twoColumns: root.twoColumns
                    cardWidth: root.cardWidth
                    controller: root.controller
                }
            }
        }

        // The possible memories, folded until asked for.
        ColumnLayout {
            Layout.fillWidth: true
            visible: root.controller.possibleMemories.length > 0
            spacing: TovanaTheme.space3

            Rectangle {
                id: possibleHeader
                objectName: "possibleHeader"
                Layout.fillWidth: true
                implicitHeight: 44
                radius: TovanaTheme.radius3
                color: TovanaTheme.faintFill

                function toggle() {
                    Haptics.light()
                    root.controller.togglePossible()
                }

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: TovanaTheme.space4
                    anchors.rightMargin: TovanaTheme.space4
                    spacing: TovanaTheme.space2
                    TvText {
                        text: "Possible memories"
                        font.pixelSize: TovanaTheme.fontSizeBase
                        font.bold: true
                        color: TovanaTheme.textPrimary
                    }
                    Rectangle {
                        implicitWidth: more.implicitWidth + 2 * TovanaTheme.space2
                        implicitHeight: more.implicitHeight + TovanaTheme.space1
                        radius: TovanaTheme.radius2
                        color: TovanaTheme.alpha(TovanaTheme.brand, 0.14)
                        TvText {
                            id: more
                            anchors.centerIn: parent
                            text: root.controller.possibleMemories.length + " more"
                            font.pixelSize: TovanaTheme.fontSize2xs
                            color: TovanaTheme.textPrimary
                        }
                    }
                    Item { Layout.fillWidth: true }
                    TvIcon {
                        name: "chevron_right"
                        width: 18
                        height: 18
                        size: 18
                        color: TovanaTheme.textSecondary
                        rotation: root.controller.possibleExpanded ? 270 : 90
                        Behavior on rotation { NumberAnimation { duration: 200 } }
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: possibleHeader.toggle()
                }
                TvButtonFeedback {
                    radius: possibleHeader.radius
                    veilColor: TovanaTheme.faintFill
                    onActivated: possibleHeader.toggle()
                }
            }

            Item {
                id: possibleBody
                Layout.fillWidth: true
                implicitHeight: root.controller.possibleExpanded ? possibleGrid.implicitHeight : 0
                opacity: root.controller.possibleExpanded ? 1 : 0
                clip: true
                Behavior on implicitHeight { NumberAnimation { duration: 250; easing.type: Easing.InOutQuad } }
                Behavior on opacity { NumberAnimation { duration: 250 } }
                MemoryCardGrid {
                    id: possibleGrid
                    objectName: "possibleCards"
                    width: parent.width
                    visible: possibleBody.opacity > 0
                    cards: root.controller.possibleMemories
                    twoColumns: root.twoColumns
                    cardWidth: root.cardWidth
                    controller: root.controller
                }
            }
        }
    }
}
