import QtQuick
import Tovana.Design
import Tovana.Call

// The whole call view put together as the call screen will, for looking at
// it and timing it before that screen exists. Keys: L switches between pip
// and split (and back to pip from pinned and grid), G cycles all four
// layouts, Return swaps, P toggles the self-view's size, the arrows move it,
// R sends a reaction, C toggles the controls, N cycles the network banner.
Rectangle {
    id: root

    property QtObject platform: null
    property bool isRealMode: platform !== null
    property var participants: [
        { name: "Maya Chen", attendeeId: "partner-attendee", isMicOn: true, isVideoOn: true },
        { name: "You", isLocal: true, isMicOn: true, isVideoOn: true }
    ]
    property int mode: 0
    property bool swapped: false
    property int pipCorner: 1
    property int highlightedCorner: -1
    property bool minimized: false
    property bool controlsVisible: true
    property bool micOn: true
    property bool videoOn: true
    property int quality: 0
    property int elapsed: 754
    property var reactions: []
    property int reconnectSeconds: -1
    readonly property real topInset: 0
    readonly property real bottomInset: 0
    readonly property Item pip: switcher.current && switcher.current.selfView !== undefined ? switcher.current.selfView : null

    width: 1280
    height: 800
    color: TovanaTheme.black
    focus: true

    DraggablePiPController { id: selfViewController }

    function cycleLayout() { root.mode = (root.mode + 1) % 4 }
    function addReaction(emoji) {
        const id = String(CallViewGeometry.nowMs()) + Math.floor(Math.random() * 1000)
        root.reactions = root.reactions.concat([{ emoji: emoji, id: id, timestamp: new Date() }])
        removal.createObject(root, { reactionId: id })
    }
    function movePiP(corner) {
        root.pipCorner = corner
        selfViewController.moveToCorner(corner)
    }

    Component {
        id: removal
        Timer {
            property string reactionId
            interval: 2000
            running: true
            onTriggered: {
                root.reactions = root.reactions.filter(r => r.id !== reactionId)
                destroy()
            }
        }
    }

    Keys.onPressed: event => {
        if (event.key === Qt.Key_L)
            root.mode = root.mode === 0 ? 1 : 0
        else if (event.key === Qt.Key_G)
            root.cycleLayout()
        else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
            root.swapped = !root.swapped
        else if (event.key === Qt.Key_P)
            selfViewController.toggleSize()
        else if (event.key === Qt.Key_Left || event.key === Qt.Key_Right || event.key === Qt.Key_Up || event.key === Qt.Key_Down)
            root.movePiP(root.pipCorner === 0 ? 1 : 0)
        else if (event.key === Qt.Key_R)
            root.addReaction(CallViewGeometry.reactionSet()[Math.floor(Math.random() * 8)])
        else if (event.key === Qt.Key_C)
            root.controlsVisible = !root.controlsVisible
        else if (event.key === Qt.Key_N)
            root.quality = root.quality === 0 ? 2 : (root.quality === 2 ? 3 : 0)
        else
            return
        event.accepted = true
    }

    Item {
        id: region
        x: 8
        y: root.topInset + 60
        width: root.width - 16
        height: root.height - y - 8 - root.bottomInset
        clip: true

        VideoLayoutSwitcher {
            id: switcher
            anchors.fill: parent
            mode: root.mode
            layouts: [pipLayout, splitLayout, pinnedLayout, gridLayout]
        }
    }
    // Rounds the video region's corners without an offscreen layer.
    Rectangle {
        x: region.x - 8
        y: region.y - 8
        width: region.width + 16
        height: region.height + 16
        radius: 24
        color: "transparent"
        border.width: 8
        border.color: root.color
    }

    Component {
        id: pipLayout
        PiPLayout {
            participants: root.participants
            isRealMode: root.isRealMode
            isVideoEnabled: root.videoOn
            platform: root.platform
            isSwapped: root.swapped
            pipCorner: root.pipCorner
            isMinimized: root.minimized
            pipController: selfViewController
            highlightedCorner: root.highlightedCorner
            onDoubleTapMain: root.swapped = !root.swapped
            onLongPressMain: root.mode = 1
            onMinimize: root.minimized = true
            onRestore: root.minimized = false
            onCornerChanged: corner => root.pipCorner = corner
            onCornerTap: corner => {
                root.highlightedCorner = corner
                highlightTimer.restart()
                root.movePiP(corner)
            }
        }
    }
    Timer { id: highlightTimer; interval: 400; onTriggered: root.highlightedCorner = -1 }
    Component {
        id: splitLayout
        SplitViewLayout {
            participants: root.participants
            isRealMode: root.isRealMode
            isVideoEnabled: root.videoOn
            platform: root.platform
            isSwapped: root.swapped
            onSwap: root.swapped = !root.swapped
            onTileLongPress: index => {
                root.swapped = index === 1
                root.mode = 0
            }
        }
    }
    Component {
        id: pinnedLayout
        PinnedLayout {
            participants: root.participants
            isRealMode: root.isRealMode
            isVideoEnabled: root.videoOn
            platform: root.platform
            isGroupRoom: true
            onShowGrid: root.mode = 3
        }
    }
    Component {
        id: gridLayout
        GridLayout {
            participants: root.participants
            isRealMode: root.isRealMode
            isVideoEnabled: root.videoOn
            platform: root.platform
            isGroupRoom: true
            onShowPinned: root.mode = 2
        }
    }

    NetworkWarningBanner {
        objectName: "networkBanner"
        visible: root.quality === 2 || root.quality === 3
        isPoor: root.quality === 3
        x: 16
        y: root.topInset + 68
        width: root.width - 32
    }

    CallControls {
        objectName: "callControls"
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.bottom: parent.bottom
        anchors.bottomMargin: root.bottomInset + 16
        backdrop: region
        isMicEnabled: root.micOn
        isVideoEnabled: root.videoOn
        isExpanded: root.controlsVisible
        onToggleMic: {
            root.micOn = !root.micOn
            if (root.platform)
                root.platform.flipMute()
        }
        onToggleVideo: {
            root.videoOn = !root.videoOn
            if (root.platform)
                root.platform.flipVideo()
        }
        onToggleExpanded: root.controlsVisible = !root.controlsVisible
    }

    UtilityBar {
        objectName: "utilityBar"
        x: 88
        anchors.bottom: parent.bottom
        anchors.bottomMargin: root.bottomInset + 16
        backdrop: region
        unreadCount: 3
    }

    StandaloneReactionButton {
        objectName: "heartCapsule"
        anchors.right: parent.right
        anchors.rightMargin: 16
        y: root.height - height - root.bottomInset - (root.controlsVisible ? 272 : 88)
        backdrop: region
        Behavior on y { NumberAnimation { duration: 350; easing.type: Easing.InOutCubic } }
        onHeartTap: root.addReaction("❤️")
    }

    FloatingReactionsOverlay {
        id: reactionLayer
        anchors.fill: parent
        reactions: root.reactions
    }

    VideoCallTopBar {
        objectName: "topBar"
        x: 0
        y: root.topInset
        width: root.width
        height: 60
        participants: root.participants
        connectionQuality: root.quality
        elapsedSeconds: root.elapsed
        isPartnerVerified: true
    }

    ReconnectingOverlay {
        anchors.fill: parent
        visible: root.reconnectSeconds >= 0
        reconnectSeconds: Math.max(0, root.reconnectSeconds)
    }
}
