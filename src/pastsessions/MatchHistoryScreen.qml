import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovana.Design
import Tovana.Foundation
import Tovana.PastSessions

// The people met in past video rooms, newest first: one row per partner,
// one per group room. A row opens the session's detail.
TvScaffoldSheet {
    id: root

    readonly property MatchHistoryController controller: history
    // The rows keep to the conversation column, centred.
    readonly property real rowWidth: Math.min(list.width - 2 * TovanaTheme.space4, TovanaTheme.conversationColumnWidth)
    readonly property real rowX: (list.width - rowWidth) / 2

    title: "Match History"
    isLoading: false

    MatchHistoryController {
        id: history
        services: AppServices
    }

    Component.onCompleted: history.open()

    TvSpinner {
        objectName: "loading"
        anchors.centerIn: parent
        visible: history.isLoading
        diameter: 36
        strokeWidth: 3
    }

    // The rooms could not be read: said as such, with a retry.
    ColumnLayout {
        objectName: "failedState"
        anchors.centerIn: parent
        width: Math.min(parent.width - 2 * TovanaTheme.space6, 360)
        visible: !history.isLoading && history.isEmpty && history.loadFailed
        spacing: TovanaTheme.space2
        TvIcon {
            Layout.alignment: Qt.AlignHCenter
            name: "error_outline"
            color: TovanaTheme.textSecondary
            size: 56
        }
        TvText {
            Layout.alignment: Qt.AlignHCenter
            role: "sectionHeading"
            color: TovanaTheme.textPrimary
            text: "Couldn't load your matches"
        }
        TvText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            role: "bodySmall"
            color: TovanaTheme.textSecondary
            text: "The service can't be reached. Check your connection and try again."
        }
        TvButton {
            objectName: "retryButton"
            Layout.alignment: Qt.AlignHCenter
            label: "Try Again"
            onPressed: history.reload()
        }
    }

    ColumnLayout {
        objectName: "emptyState"
        anchors.centerIn: parent
        width: Math.min(parent.width - 2 * TovanaTheme.space6, 360)
        visible: !history.isLoading && history.isEmpty && !history.loadFailed
        spacing: TovanaTheme.space2
        TvIcon {
            Layout.alignment: Qt.AlignHCenter
            name: "videocam"
            color: TovanaTheme.textSecondary
            size: 56
        }
        TvText {
            Layout.alignment: Qt.AlignHCenter
            role: "sectionHeading"
            color: TovanaTheme.textPrimary
            text: "No recent matches"
        }
        TvText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            role: "bodySmall"
            color: TovanaTheme.textSecondary
            text: "Your video chat partners will appear here"
        }
    }

    ListView {
        id: list
        objectName: "matchList"
        anchors.fill: parent
        anchors.topMargin: TovanaTheme.space4
        visible: !history.isLoading && !history.isEmpty
        clip: true
        spacing: TovanaTheme.space3
        model: history.rows
        boundsBehavior: Flickable.DragAndOvershootBounds
        // Pulled down past the top: load again.
        onDragEnded: if (contentY < -80) history.reload()
        ScrollBar.vertical: ScrollBar {}
        header: Item {
            width: root.rowWidth + 2 * root.rowX
            height: refreshButton.implicitHeight + TovanaTheme.space2
            // A refresh that failed leaves the rows it had, and says so.
            TvText {
                objectName: "refreshFailed"
                visible: history.loadFailed
                anchors.left: parent.left
                anchors.leftMargin: root.rowX
                anchors.right: refreshButton.left
                anchors.verticalCenter: refreshButton.verticalCenter
                elide: Text.ElideRight
                role: "bodySmall"
                color: TovanaTheme.textSecondary
                text: "Couldn't refresh: the service can't be reached."
            }
            AppTextButton {
                id: refreshButton
                objectName: "refreshButton"
                anchors.right: parent.right
                anchors.rightMargin: root.rowX
                label: "Refresh"
                // The brand as text reads on the page in both palettes.
                color: TovanaTheme.brandText
                onPressed: root.controller.reload()
            }
        }
        delegate: MatchHistoryRow {
            required property var modelData
            row: modelData
            x: root.rowX
            width: root.rowWidth
            onActivated: root.controller.openRow(index)
        }
    }
}
