import QtQuick
import Tovana.Chat
import Tovana.Design

// The scrolling list of bubbles. It follows the conversation when the model
// or the state asks for it, and reports its position back.
ListView {
    id: root

    property ChatHomeState chatState
    property ChatMessageListModel listModel
    property real bottomBarHeight: 0

    signal messageLongPressed(int index)
    signal logoTapped()
    signal tappedBackground()

    model: listModel
    spacing: TovanaTheme.space0_5
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    cacheBuffer: 1000
    topMargin: TovanaTheme.space3
    bottomMargin: bottomBarHeight + TovanaTheme.space4
    leftMargin: 0
    rightMargin: 0
    reuseItems: false

    readonly property real distanceToEnd: Math.max(0, (originY + contentHeight + bottomMargin - height) - contentY)

    // The last rows are built first, so that the content's height is exact,
    // then the room left for the bottom bar is added.
    function jumpToEnd() {
        positionViewAtEnd()
        contentY = Math.max(originY - topMargin, originY + contentHeight + bottomMargin - height)
    }

    function scrollToEnd(durationMs) {
        follow.stop()
        if (count === 0)
            return
        if (durationMs <= 0) {
            jumpToEnd()
            return
        }
        // Settle the layout of the newest rows first so the end is where it
        // will be once they are drawn.
        forceLayout()
        follow.to = Math.max(originY - topMargin, originY + contentHeight + bottomMargin - height)
        follow.duration = durationMs
        follow.start()
    }

    NumberAnimation {
        id: follow
        target: root
        property: "contentY"
        easing.type: Easing.OutCubic
        // The rows' heights are estimates until they are built: land exactly.
        onFinished: root.jumpToEnd()
    }

    onContentYChanged: {
        if (!follow.running && listModel)
            listModel.viewScrolled(contentY - originY + topMargin, distanceToEnd)
    }

    Connections {
        target: root.listModel
        function onScrollToEndRequested(durationMs) { Qt.callLater(root.scrollToEnd, durationMs) } // qmllint disable type
    }
    Connections {
        target: root.chatState
        function onScrollToBottomRequested(animated) { Qt.callLater(root.scrollToEnd, animated ? 300 : 0) } // qmllint disable type
    }

    // The conversation keeps a reading width, centred, however wide the window.
    readonly property real columnWidth: TovanaTheme.columnWidth(width, TovanaTheme.conversationColumnWidth)

    delegate: MessageBubble {
        width: root.columnWidth
        x: Math.round((root.width - root.columnWidth) / 2)
        maxBubbleWidth: Math.min(ChatViewDecisions.maxBubbleWidth(root.width), root.columnWidth * 0.85)
        narrationEnabled: root.chatState ? root.chatState.isNarrationEnabled : true
        ttsPlaying: root.chatState ? root.chatState.isTtsPlaying : false
        companionManager: root.chatState ? root.chatState.animationManager : null
        onLongPressed: function(index) { root.messageLongPressed(index) }
        onRetryRequested: function(index) { if (root.chatState) root.chatState.retryMessage(index) }
        onNarrationToggled: if (root.chatState) root.chatState.toggleNarration()
        onLogoTapped: root.logoTapped()
        onEntered: function(bubbleId) { if (root.listModel) root.listModel.markEntered(bubbleId) }
    }

    // Whether the person reads at the end (not scrolled up by hand); the
    // list then keeps its end in view when its own size changes (the
    // window, the bottom bar).
    property bool readsAtEnd: true
    onMovementEnded: readsAtEnd = distanceToEnd <= 50
    onHeightChanged: if (readsAtEnd) Qt.callLater(root.scrollToEnd, 0) // qmllint disable type
    onBottomMarginChanged: if (readsAtEnd) Qt.callLater(root.scrollToEnd, 0) // qmllint disable type
    onCountChanged: if (readsAtEnd) Qt.callLater(root.scrollToEnd, 0) // qmllint disable type
    Component.onCompleted: if (count > 0) Qt.callLater(root.scrollToEnd, 0) // qmllint disable type

    // Right after opening, the rows settle to their drawn heights: keep the
    // end in view until then, unless the person moves the list first. Later
    // a row that grows (an answer retried above the last one) keeps the end
    // in view too while the person reads there.
    property bool settling: true
    onMovementStarted: settling = false
    onContentHeightChanged: {
        if (readsAtEnd && !follow.running && (settling || !moving))
            Qt.callLater(root.scrollToEnd, 0) // qmllint disable type
    }
    ClockTicker {
        intervalMs: 1000
        running: root.settling
        onTick: root.settling = false
    }

    // A tap on the list (outside the bubbles' own controls) puts the input
    // away.
    TapHandler {
        onTapped: root.tappedBackground()
    }
}
