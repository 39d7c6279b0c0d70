import QtQuick
import QtQuick.Layouts
import Tovana.Design
import Tovana.Foundation
import Tovana.PastSessions

// One past AI conversation: its overview (title, date, duration, messages,
// summary, takeaways, mood chart) and its messages, in two tabs.
Item {
    id: root

    property string sessionId
    property real startSeconds: 0
    property string title
    property int currentTab: 0
    readonly property alias controller: controller


    SessionGraphController {
        id: controller
        services: AppServices
        sessionId: root.sessionId
        startSeconds: root.startSeconds
        title: root.title
    }

    Component.onCompleted: Qt.callLater(controller.open) // qmllint disable type
    Component.onDestruction: controller.close()

    // A card with a heading, a refresh button and either the Markdown or the
    // generating state.
    component OverviewCard: TvGlassCard {
        id: card
        property string heading
        property string icon
        property string markdown
        property bool generating
        property string generatingText
        property string generateLabel
        property bool isLong
        property bool expanded
        property real clipHeight
        signal toggle()

        Layout.fillWidth: true
        implicitHeight: cardColumn.implicitHeight + 2 * TovanaTheme.space4

        ColumnLayout {
            id: cardColumn
            x: TovanaTheme.space4
            y: TovanaTheme.space4
            width: parent.width - 2 * TovanaTheme.space4
            spacing: TovanaTheme.space3

            RowLayout {
                Layout.fillWidth: true
                spacing: TovanaTheme.space2
                TvIcon { name: card.icon; size: 20; width: 20; height: 20; color: TovanaTheme.brand }
                TvText {
                    Layout.fillWidth: true
                    role: "sectionHeading"
                    color: TovanaTheme.textPrimary
                    text: card.heading
                }
                Item {
                    implicitWidth: 36
                    implicitHeight: 36
                    TvSpinner { anchors.centerIn: parent; visible: controller.refreshing; diameter: 16 }
                    AppIconButton {
                        anchors.centerIn: parent
                        visible: !controller.refreshing
                        icon: "refresh"
                        color: TovanaTheme.brand
                        toolTip: "Refresh " + card.heading
                        onPressed: controller.refreshSummary()
                    }
                }
            }

            TvText {
                visible: card.generating
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                font.italic: true
                secondary: true
                text: card.generatingText
            }
            TvButton {
                visible: card.generating
                Layout.fillWidth: true
                enabled: !controller.refreshing
                isLoading: controller.refreshing
                label: controller.refreshing ? "Generating..." : card.generateLabel
                onPressed: controller.refreshSummary()
            }
            TvText {
                visible: card.generating && controller.lastGeneratedText.length > 0
                role: "caption"
                color: TovanaTheme.textSecondary
                text: controller.lastGeneratedText
            }

            Flickable {
                visible: !card.generating
                Layout.fillWidth: true
                Layout.preferredHeight: !card.isLong ? body.implicitHeight
                    : card.expanded ? Math.min(body.implicitHeight, 2000) : card.clipHeight
                contentHeight: body.implicitHeight
                interactive: card.isLong && card.expanded
                clip: true
                Behavior on Layout.preferredHeight { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }
                MarkdownView { id: body; width: parent.width; markdown: card.markdown }
            }
            TvText {
                visible: !card.generating && card.isLong
                role: "label"
                color: TovanaTheme.brand
                text: card.expanded ? "Show less \u25B4" : "Show more \u25BE"
                MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: card.toggle() }
            }
        }
    }

    TvScaffoldSheet {
        id: sheet
        anchors.fill: parent
        title: "Session Details"
        // The sheet is not the page itself, so it never pops: the controller does.
        onBack: controller.back()

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            Row {
                id: tabs
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: TovanaTheme.space3
                spacing: TovanaTheme.space2
                Repeater {
                    model: ["Session Overview", "Messages"]
                    delegate: Rectangle {
                        id: tab
                        required property string modelData
                        required property int index
                        objectName: "tab" + index
                        width: tabLabel.implicitWidth + 2 * TovanaTheme.space4
                        height: 40
                        radius: height / 2
                        color: root.currentTab === index ? TovanaTheme.brand : TovanaTheme.faintFill
                        TvText {
                            id: tabLabel
                            anchors.centerIn: parent
                            role: "label"
                            color: root.currentTab === tab.index ? TovanaTheme.white : TovanaTheme.textPrimary
                            text: tab.modelData
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: root.currentTab = tab.index
                        }
                    }
                }
            }

            StackLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                currentIndex: root.currentTab

                TvContentColumn {
                    id: overviewPage
                    maxWidth: TovanaTheme.formColumnWidth * 1.4
                    centerVertically: false

                    ColumnLayout {
                        width: parent.width
                        spacing: TovanaTheme.space4

                        RowLayout {
                            Layout.fillWidth: true
                            spacing: TovanaTheme.space3
                            TvText {
                                objectName: "sessionTitle"
                                Layout.fillWidth: true
                                role: "pageHeading"
                                color: TovanaTheme.textPrimary
                                wrapMode: Text.Wrap
                                maximumLineCount: 3
                                elide: Text.ElideRight
                                text: controller.displayTitle
                            }
                            ColumnLayout {
                                visible: controller.startSeconds > 0
                                spacing: TovanaTheme.space0_5
                                TvText { Layout.alignment: Qt.AlignRight; role: "label"; color: TovanaTheme.textPrimary; text: controller.timeText }
                                TvText { Layout.alignment: Qt.AlignRight; role: "caption"; color: TovanaTheme.textSecondary; text: controller.dateText }
                            }
                        }

                        RowLayout {
                            Layout.fillWidth: true
                            spacing: TovanaTheme.space3
                            Repeater {
                                model: [{ "label": "DURATION", "value": controller.durationText },
                                        { "label": "MESSAGES", "value": String(controller.messageCount) }]
                                delegate: TvGlassCard {
                                    id: stat
                                    required property var modelData
                                    Layout.fillWidth: true
                                    Layout.preferredWidth: 1
                                    implicitHeight: 84
                                    Column {
                                        anchors.centerIn: parent
                                        spacing: TovanaTheme.space1
                                        TvText { anchors.horizontalCenter: parent.horizontalCenter; role: "caption"; color: TovanaTheme.textSecondary; text: stat.modelData.label }
                                        TvText { anchors.horizontalCenter: parent.horizontalCenter; role: "sectionHeading"; color: TovanaTheme.textPrimary; text: stat.modelData.value }
                                    }
                                }
                            }
                        }

                        OverviewCard {
                            objectName: "summaryCard"
                            heading: "Session Summary"
                            icon: "auto_awesome"
                            markdown: controller.summaryMarkdown
                            generating: controller.summaryGenerating
                            generatingText: "Summary is being generated..."
                            generateLabel: "Generate Summary"
                            isLong: controller.summaryLong
                            expanded: controller.summaryExpanded
                            clipHeight: 150
                            onToggle: controller.summaryExpanded = !controller.summaryExpanded
                        }

                        OverviewCard {
                            objectName: "takeawaysCard"
                            heading: "Key Takeaways"
                            icon: "insights"
                            markdown: controller.takeawaysMarkdown
                            generating: controller.takeawaysGenerating
                            generatingText: "Key insights are being generated..."
                            generateLabel: "Generate Insights"
                            isLong: controller.takeawaysLong
                            expanded: controller.takeawaysExpanded
                            clipHeight: 120
                            onToggle: controller.takeawaysExpanded = !controller.takeawaysExpanded
                        }

                        TvGlassCard {
                            objectName: "moodCard"
                            visible: controller.showsMoodChart
                            Layout.fillWidth: true
                            implicitHeight: 280
                            TvText {
                                x: TovanaTheme.space4
                                y: TovanaTheme.space4
                                role: "sectionHeading"
                                color: TovanaTheme.textPrimary
                                text: "Mood Throughout Session"
                            }
                            MoodChart {
                                x: TovanaTheme.space3
                                y: 52
                                width: parent.width - 2 * TovanaTheme.space3
                                height: parent.height - y - TovanaTheme.space3
                                points: controller.moodPoints
                            }
                        }
                    }
                }

                Item {
                    ChatHistoryTab {
                        anchors.fill: parent
                        anchors.margins: TovanaTheme.space4
                        sessionId: root.sessionId
                    }
                }
            }
        }
    }
}
