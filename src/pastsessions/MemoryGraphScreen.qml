import QtQuick
import QtQuick.Layouts
import Tovana.Design
import Tovana.Foundation
import Tovana.PastSessions

// What the service remembers about the person: the knowledge graph ("Map")
// and the memories by topic ("Insights") with their verdicts.
TvScaffoldSheet {
    id: root
    objectName: "memoryGraphScreen"

    readonly property alias controller: controller
    // 0 before a load has ended, then 1: the empty state and the Insights
    // page fade and slide in with it.
    property real entry: 0

    title: "Memories"

    MemoryGraphScreenController {
        id: controller
        services: AppServices
        onStateChanged: {
            if (!controller.loading && root.entry === 0)
                entryAnimation.restart()
        }
    }

    NumberAnimation {
        id: entryAnimation
        target: root
        property: "entry"
        from: 0
        to: 1
        duration: 400
        easing.type: Easing.OutCubic
    }

    function reload() {
        entryAnimation.stop()
        root.entry = 0
        controller.reload()
    }

    Component.onCompleted: controller.open()
    Component.onDestruction: controller.close()

    TvHeaderIconButton {
        objectName: "refreshButton"
        parent: root
        anchors.right: parent.right
        anchors.rightMargin: TovanaTheme.space2
        y: 8
        icon: "refresh"
        toolTip: "Refresh"
        onTap: root.reload()
    }

    Item {
        anchors.fill: parent

        // The tab bar, only with a graph to show.
        Row {
            id: tabs
            objectName: "tabs"
            anchors.horizontalCenter: parent.horizontalCenter
            y: TovanaTheme.space3
            height: controller.showsTabs ? 40 : 0
            visible: controller.showsTabs
            spacing: TovanaTheme.space2

            Repeater {
                model: ["Map", "Insights"]
                delegate: Rectangle {
                    id: tab
                    required property string modelData
                    required property int index
                    readonly property bool current: root.controller.currentTab === index
                    objectName: "tab" + modelData
                    width: 120
                    height: 40
                    radius: TovanaTheme.radius5
                    color: current ? TovanaTheme.brand : TovanaTheme.faintFill

                    TvText {
                        anchors.centerIn: parent
                        text: tab.modelData
                        font.pixelSize: TovanaTheme.fontSizeSm
                        font.bold: tab.current
                        color: tab.current ? TovanaTheme.white : TovanaTheme.textPrimary
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.controller.currentTab = tab.index
                    }
                    TvButtonFeedback {
                        radius: tab.radius
                        veilColor: TovanaTheme.faintFill
                        onActivated: root.controller.currentTab = tab.index
                    }
                }
            }
        }

        Item {
            id: pages
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: tabs.bottom
            anchors.topMargin: controller.showsTabs ? TovanaTheme.space3 : 0
            anchors.bottom: parent.bottom

            // While the memories load, the graph's layers draw nothing
            // visible but make what drawing them needs, so that the graph's
            // first frame with data builds no pipeline and uploads no circles.
            Item {
                visible: controller.loading
                width: 1
                height: 1
                MemoryGraphLinks {
                    strokeColor: TovanaTheme.alpha(TovanaTheme.slate, 0.45)
                }
                MemoryGraphNodeLayer {
                    outlineColor: TovanaTheme.white
                    selectedOutlineColor: TovanaTheme.brand
                }
            }

            Column {
                objectName: "loadingState"
                anchors.centerIn: parent
                visible: controller.loading
                spacing: TovanaTheme.space3
                TvSpinner {
                    anchors.horizontalCenter: parent.horizontalCenter
                    diameter: 32
                    strokeWidth: 3
                    color: TovanaTheme.brand
                }
                TvText {
                    text: "Loading your memories..."
                    font.pixelSize: TovanaTheme.fontSizeBase
                    color: TovanaTheme.textSecondary
                }
            }

            ColumnLayout {
                objectName: "errorState"
                anchors.centerIn: parent
                width: Math.min(parent.width - 2 * TovanaTheme.space6, 420)
                visible: !controller.loading && controller.hasError
                spacing: TovanaTheme.space3
                TvIcon {
                    Layout.alignment: Qt.AlignHCenter
                    name: "error_outline"
                    width: 48
                    height: 48
                    size: 48
                    color: TovanaTheme.danger
                }
                TvText {
                    Layout.alignment: Qt.AlignHCenter
                    text: "Failed to load memories"
                    font.pixelSize: TovanaTheme.fontSizeXl
                    font.bold: true
                    color: TovanaTheme.textPrimary
                }
                TvText {
                    Layout.fillWidth: true
                    text: controller.error
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: TovanaTheme.fontSizeSm
                    color: TovanaTheme.textSecondary
                }
                TvButton {
                    objectName: "retryButton"
                    Layout.alignment: Qt.AlignHCenter
                    label: "Retry"
                    onPressed: root.reload()
                }
            }

            MemoriesEmptyState {
                objectName: "emptyState"
                entry: root.entry
                anchors.centerIn: parent
                visible: controller.showsEmptyState
            }

            Item {
                anchors.fill: parent
                visible: !controller.loading && !controller.hasError && !controller.showsEmptyState

                MemoryGraphCanvas {
                    objectName: "graphCanvas"
                    anchors.fill: parent
                    visible: controller.currentTab === 0 && controller.hasTriplets
                    graph: controller.graph
                }

                Item {
                    anchors.fill: parent
                    visible: controller.currentTab === 1
                    opacity: root.entry
                    transform: Translate { y: (1 - root.entry) * 24 }

                    MemoriesEmptyState {
                        anchors.centerIn: parent
                        visible: controller.memoriesEmpty
                    }
                    MemoriesInsightsPage {
                        objectName: "insightsPage"
                        anchors.fill: parent
                        visible: !controller.memoriesEmpty
                        controller: controller
                    }
                }
            }
        }
    }
}
