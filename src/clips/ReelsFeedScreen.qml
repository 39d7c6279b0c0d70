import QtQuick
import QtQuick.Controls
import Tovana.Design
import Tovana.Foundation
import Tovana.Clips

// The reels tab: one clip per page in a vertical pager. Swipe, the wheel and
// the arrow keys move a page; a page's own gestures like, pause and open the
// menu. The home container sets isActive while the tab is selected.
FocusScope {
    id: root

    property bool isActive: false
    readonly property ReelsFeedController controller: feed

    implicitWidth: 400
    implicitHeight: 600

    ReelsFeedController {
        id: feed
        services: AppServices
        isActive: root.isActive
    }

    Component.onCompleted: {
        feed.open()
        if (root.isActive)
            root.forceActiveFocus()
    }
    Component.onDestruction: feed.close()

    Keys.onPressed: (event) => {
        if (feed.handleKey(event.key, event.isAutoRepeat))
            event.accepted = true
    }

    Rectangle {
        anchors.fill: parent
        color: feed.count > 0 ? TovanaTheme.black : TovanaTheme.scaffoldBg
    }

    ListView {
        id: pager
        objectName: "reelsPager"
        anchors.fill: parent
        visible: feed.count > 0
        model: feed.clips
        orientation: ListView.Vertical
        snapMode: ListView.SnapOneItem
        highlightRangeMode: ListView.StrictlyEnforceRange
        preferredHighlightBegin: 0
        preferredHighlightEnd: height
        highlightMoveDuration: 400
        boundsBehavior: Flickable.StopAtBounds
        cacheBuffer: 0
        clip: true
        // Only the pages next to the one on screen are made.
        reuseItems: false

        delegate: ClipFeedPage {
            width: ListView.view ? ListView.view.width : 0
            height: ListView.view ? ListView.view.height : 0
            feed: root.controller
            onMenuRequested: (index) => root.openMenu(index)
        }

        // A swipe ends on a page: that page is the current one.
        onMovementEnded: feed.pageChanged(pager.currentIndex)

        NumberAnimation {
            id: scroll
            target: pager
            property: "contentY"
            duration: 400
            easing.type: Easing.OutCubic
            property int targetIndex: 0
            onFinished: {
                pager.currentIndex = scroll.targetIndex
                feed.pageChanged(scroll.targetIndex)
            }
        }
    }

    // The wheel moves whole pages: one notch (or a trackpad's worth) a page.
    MouseArea {
        anchors.fill: pager
        acceptedButtons: Qt.NoButton
        enabled: feed.count > 0
        property real pending: 0
        onWheel: (wheel) => {
            wheel.accepted = true
            if (scroll.running)
                return
            pending += wheel.angleDelta.y !== 0 ? wheel.angleDelta.y : wheel.pixelDelta.y
            if (Math.abs(pending) >= 120) {
                feed.step(pending < 0 ? 1 : -1)
                pending = 0
            }
        }
    }

    function scrollTo(index) {
        scroll.stop()
        scroll.targetIndex = index
        scroll.from = pager.contentY
        scroll.to = pager.originY + index * pager.height
        scroll.start()
    }

    function openMenu(index) {
        menu.clipIndex = index
        menu.hideSubtitle = feed.hideSubtitle(index)
        menu.canHideCreator = feed.canHideCreator(index)
        menu.open()
    }

    Connections {
        target: feed
        function onScrollRequested(index) { root.scrollTo(index) }
        function onFocusRequested() {
            if (!root.activeFocus)
                root.forceActiveFocus()
        }
        // After removals the pager stays at its position, which now shows
        // the clip that moved into it.
        function onCurrentIndexChanged() {
            if (pager.currentIndex !== feed.currentIndex)
                pager.positionViewAtIndex(feed.currentIndex, ListView.Beginning)
        }
        function onCountChanged() {
            if (feed.count > 0 && pager.currentIndex !== feed.currentIndex)
                pager.positionViewAtIndex(feed.currentIndex, ListView.Beginning)
        }
        function onSaveRequested(filePath, suggestedName) {
            saveDialog.pendingFile = filePath
            saveDialog.currentFolder = feed.saveFolder()
            saveDialog.fileName = suggestedName
            saveDialog.open()
        }
    }

    TapHandler {
        // Any press gives the feed the keyboard.
        onPressedChanged: if (pressed && !root.activeFocus) root.forceActiveFocus()
        gesturePolicy: TapHandler.DragThreshold
        grabPermissions: PointerHandler.ApprovesTakeOverByAnything
    }

    TvSpinner {
        objectName: "loadingMore"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: TovanaTheme.space10
        visible: feed.isLoading && feed.count > 0
        diameter: 20
        color: TovanaTheme.white
    }

    TvSpinner {
        objectName: "loadingFirst"
        anchors.centerIn: parent
        visible: feed.isLoading && feed.count === 0
        diameter: 36
        strokeWidth: 3
    }

    Column {
        objectName: "emptyState"
        anchors.centerIn: parent
        width: Math.min(parent.width - TovanaTheme.pageGutter * 2, TovanaTheme.formColumnWidth)
        visible: !feed.isLoading && feed.count === 0
        spacing: TovanaTheme.space3

        TvIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "play_circle_outline"
            size: 72
            width: 72
            height: 72
            color: TovanaTheme.textTertiary
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "No clips yet"
            color: TovanaTheme.textPrimary
            font.pixelSize: TovanaTheme.fontSizeXl
            font.weight: Font.DemiBold
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "Have a great conversation and share the highlight!"
            color: TovanaTheme.textSecondary
            font.pixelSize: TovanaTheme.fontSizeMd
        }
        AppTextButton {
            objectName: "refreshButton"
            anchors.horizontalCenter: parent.horizontalCenter
            label: "Refresh"
            color: TovanaTheme.brand
            onPressed: feed.refresh()
        }
    }

    ClipMenuSheet {
        id: menu
        parent: Overlay.overlay
        onNotInterested: (index) => feed.markNotInterested(index)
        onHideCreator: (index) => feed.hideCreator(index)
    }

    // The app's own file dialog, asking where the clip goes.
    TvFileDialog {
        id: saveDialog
        objectName: "saveClipDialog"
        property string pendingFile
        title: "Save clip"
        saving: true
        nameFilters: ["Videos (*.mp4)"]
        onAccepted: feed.saveSharedFile(pendingFile, selectedFile)
    }
}
