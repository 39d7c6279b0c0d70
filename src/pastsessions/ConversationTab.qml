import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovana.Design
import Tovana.Foundation
import Tovana.Results
import Tovana.PastSessions

// The insights of one past room: "too brief" for a short call, the
// transcript's progress while it is made, then the session chips and the
// insight cards (or the plain summary).
ColumnLayout {
    id: root

    property var room: ({})
    readonly property ConversationTabController controller: tab

    spacing: TovanaTheme.space3

    ConversationTabController {
        id: tab
        services: AppServices
        room: root.room
    }

    Component.onCompleted: tab.open()
    Component.onDestruction: tab.close()

    // Too short.
    GlassCard {
        objectName: "tooShortCard"
        visible: tab.state === "tooShort"
        Layout.fillWidth: true
        padding: TovanaTheme.space6
        implicitHeight: visible ? tooShort.implicitHeight + 2 * padding : 0
        ColumnLayout {
            id: tooShort
            width: parent.width
            spacing: TovanaTheme.space2
            TvIcon { Layout.alignment: Qt.AlignHCenter; name: "chat_bubble_outline"; color: TovanaTheme.textSecondary; size: 40 }
            TvText {
                Layout.alignment: Qt.AlignHCenter
                role: "listTitle"
                color: TovanaTheme.textPrimary
                text: "Conversation too brief"
            }
            TvText {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                role: "bodySmall"
                color: TovanaTheme.textSecondary
                text: "This conversation was too short to generate meaningful insights. Longer conversations give us more to work with!"
            }
        }
    }

    // Loading.
    GlassCard {
        objectName: "loadingCard"
        visible: tab.state === "loading"
        Layout.fillWidth: true
        padding: TovanaTheme.space6
        implicitHeight: visible ? loading.implicitHeight + 2 * padding : 0
        ColumnLayout {
            id: loading
            width: parent.width
            spacing: TovanaTheme.space2
            TvSpinner { Layout.alignment: Qt.AlignHCenter; diameter: 32; strokeWidth: 3 }
            TvText {
                objectName: "loadingLine"
                Layout.alignment: Qt.AlignHCenter
                color: TovanaTheme.textPrimary
                text: tab.loadingLine
            }
            TvText {
                Layout.alignment: Qt.AlignHCenter
                visible: tab.showsUsuallyReady
                role: "caption"
                color: TovanaTheme.textSecondary
                text: "Usually ready in ~30 seconds"
            }
            ProgressBar {
                objectName: "progressBar"
                Layout.fillWidth: true
                visible: tab.progress >= 0
                value: Math.max(0, tab.progress)
            }
        }
    }

    // Failed.
    GlassCard {
        objectName: "errorCard"
        visible: tab.state === "error"
        Layout.fillWidth: true
        padding: TovanaTheme.space6
        implicitHeight: visible ? failed.implicitHeight + 2 * padding : 0
        ColumnLayout {
            id: failed
            width: parent.width
            spacing: TovanaTheme.space2
            TvIcon { Layout.alignment: Qt.AlignHCenter; name: "error_outline"; color: TovanaTheme.danger; size: 40 }
            TvText { Layout.alignment: Qt.AlignHCenter; color: TovanaTheme.textPrimary; text: tab.errorMessage }
            AppTextButton {
                Layout.alignment: Qt.AlignHCenter
                label: "Retry"
                onPressed: tab.retry()
            }
        }
    }

    // Loaded: the session's chips, then the cards or the summary.
    GlassCard {
        objectName: "sessionInfoCard"
        visible: tab.state === "loaded"
        Layout.fillWidth: true
        padding: TovanaTheme.space4
        implicitHeight: visible ? chips.implicitHeight + 2 * padding : 0
        Flow {
            id: chips
            width: parent.width
            spacing: TovanaTheme.space3
            Repeater {
                model: [
                    { "icon": "schedule", "text": tab.durationText },
                    { "icon": "check_circle_outline", "text": tab.statusText },
                    { "icon": "schedule", "text": tab.endTimeText }
                ]
                delegate: Row {
                    required property var modelData
                    visible: modelData.text !== ""
                    spacing: TovanaTheme.space1
                    TvIcon { name: parent.modelData.icon; color: TovanaTheme.textSecondary; size: 16 }
                    TvText { role: "caption"; color: TovanaTheme.textPrimary; text: parent.modelData.text }
                }
            }
        }
    }

    Repeater {
        model: tab.state === "loaded" ? tab.insightCards : []
        delegate: InsightCard {
            required property var modelData
            Layout.fillWidth: true
            card: modelData
        }
    }

    GlassCard {
        objectName: "summaryCard"
        visible: tab.state === "loaded" && tab.insightCards.length === 0
        Layout.fillWidth: true
        padding: TovanaTheme.space4
        implicitHeight: visible ? summary.implicitHeight + 2 * padding : 0
        ColumnLayout {
            id: summary
            width: parent.width
            spacing: TovanaTheme.space2
            TvText {
                visible: tab.summary !== ""
                role: "listTitle"
                color: TovanaTheme.textPrimary
                text: "Summary"
            }
            TvText {
                visible: tab.summary !== ""
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                color: TovanaTheme.textPrimary
                text: tab.summary
            }
            Flow {
                Layout.fillWidth: true
                spacing: TovanaTheme.space1_5
                Repeater {
                    model: tab.keyTopics
                    delegate: Rectangle {
                        required property string modelData
                        radius: TovanaTheme.radius3
                        color: TovanaTheme.faintFill
                        implicitWidth: topic.implicitWidth + 2 * TovanaTheme.space2_5
                        implicitHeight: topic.implicitHeight + TovanaTheme.space1_5
                        TvText {
                            id: topic
                            anchors.centerIn: parent
                            role: "caption"
                            color: TovanaTheme.textPrimary
                            textFormat: Text.PlainText
                            text: parent.modelData
                        }
                    }
                }
            }
            TvIcon {
                visible: tab.summary === ""
                Layout.alignment: Qt.AlignHCenter
                name: "chat_bubble_outline"
                color: TovanaTheme.textSecondary
                size: 32
            }
            TvText {
                visible: tab.summary === ""
                Layout.alignment: Qt.AlignHCenter
                color: TovanaTheme.textSecondary
                text: "No detailed insights available"
            }
        }
    }
}
