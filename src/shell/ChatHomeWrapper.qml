import QtQuick
import QtQuick.Controls
import Tovana.Design
import Tovana.Shell

// The screen a signed-in person lives in: the header and five swipeable
// pages (talk, reels, connect, messages, profile). The pages belong to other
// areas of the app; the root hands their components in.
Item {
    id: root

    property string sessionId
    property string sessionMessage
    property bool startsOnTalk: false
    property Component talkPage
    property Component reelsPage
    property Component connectPage
    property Component messagesPage
    property Component profilePage
    property Component bannedScreen
    readonly property alias controller: controller

    ChatHomeWrapperController {
        id: controller
        sessionId: root.sessionId
        sessionMessage: root.sessionMessage
        startsOnTalk: root.startsOnTalk
        chatPage: talkLoader.item
        connectPage: connectLoader.item

        onPageJumpRequested: function(page, animated) {
            pages.contentItem.highlightMoveDuration = animated ? 350 : 0
            pages.setCurrentIndex(page)
        }
        onProfileTransition: function(towardsProfile) {
            glowAnimation.to = towardsProfile ? 1 : 0
            glowAnimation.restart()
            shrinkAnimation.to = towardsProfile ? 1 : 0
            shrinkAnimation.restart()
            blob.travel(towardsProfile)
        }
    }

    // The talk page shows: its tab is current and nothing lies over the
    // container.
    readonly property bool talkInFront: controller.currentIndex === 0
                                        && (root.StackView.view === null || root.StackView.status === StackView.Active)

    property real glow: 0
    property real shrink: 0
    NumberAnimation { id: glowAnimation; target: root; property: "glow"; duration: 200 }
    NumberAnimation { id: shrinkAnimation; target: root; property: "shrink"; duration: 300 }

    // The tabs are made when first shown, after the start has chosen the
    // first one, so opening home builds one page and not five.
    property bool pagesReady: false
    Component.onCompleted: {
        controller.start()
        pagesReady = true
    }

    component TabLoader: Loader {
        property Component page
        property bool ready: false
        property bool opened: false
        // Shown: the current tab, or a neighbour being dragged into view.
        readonly property bool wanted: ready && page !== null
                                       && (SwipeView.isCurrentItem
                                           || (SwipeView.view !== null && SwipeView.view.contentItem.dragging // qmllint disable type
                                               && (SwipeView.isNextItem || SwipeView.isPreviousItem)))
        onWantedChanged: if (wanted) opened = true
        active: page !== null && (opened || wanted)
        // A tab out of view keeps its state but not the keyboard: Tab and
        // the pointer reach only what is shown.
        enabled: wanted
        // Nor is it drawn: the view only culls a page outside it, and a
        // spinner turning there would keep the window redrawing. A page
        // shows while any part of it is in the view, as when sliding.
        visible: {
            const view = SwipeView.view
            if (view === null)
                return true
            const left = view.contentItem.contentX // qmllint disable type
            return x + width > left && x < left + view.width
        }
        sourceComponent: page
    }

    Rectangle {
        anchors.fill: parent
        color: TovanaTheme.scaffoldBg
    }

    Item {
        id: normalLayout
        anchors.fill: parent
        visible: !controller.isBanned

        HomeHeader {
            id: header
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            controller: controller
            pagePosition: pages.width > 0 ? pages.contentItem.contentX / pages.width : 0 // qmllint disable type
            shrink: root.shrink
            glow: root.glow
        }

        SwipeView {
            id: pages
            objectName: "homePages"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: header.bottom
            anchors.bottom: parent.bottom
            clip: true
            currentIndex: 2
            onCurrentIndexChanged: controller.onPageChanged(currentIndex)

            TabLoader {
                id: talkLoader
                page: root.talkPage
                ready: root.pagesReady
                onLoaded: {
                    item.sessionId = Qt.binding(function() { return controller.sessionId })
                    item.initialMessage = Qt.binding(function() { return controller.sessionMessage })
                    if ("inFront" in item)
                        item.inFront = Qt.binding(function() { return root.talkInFront })
                }
            }
            TabLoader {
                id: reelsLoader
                page: root.reelsPage
                ready: root.pagesReady
                onLoaded: item.isActive = Qt.binding(function() { return controller.currentIndex === 1 })
            }
            TabLoader {
                id: connectLoader
                page: root.connectPage
                ready: root.pagesReady
                onLoaded: item.takesKeyboardFocus = Qt.binding(function() { return controller.currentIndex === 2 })
            }
            TabLoader {
                id: messagesLoader
                page: root.messagesPage
                ready: root.pagesReady
                onLoaded: {
                    item.contacts = controller.contacts
                    item.showHeader = false
                }
            }
            TabLoader {
                id: profileLoader
                page: root.profilePage
                ready: root.pagesReady
                onLoaded: item.back.connect(controller.goBackFromProfile) // qmllint disable type
            }
        }

        // A swipe from the left edge opens the previous chats.
        MouseArea {
            objectName: "leftEdge"
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: 20
            preventStealing: true
            property real startX: 0
            property real startTime: 0
            property real lastX: 0
            property real lastTime: 0
            onPressed: function(mouse) {
                startX = lastX = mouse.x
                startTime = lastTime = Date.now()
            }
            onPositionChanged: function(mouse) {
                startX = lastX
                startTime = lastTime
                lastX = mouse.x
                lastTime = Date.now()
            }
            onReleased: function(mouse) {
                const seconds = Math.max(0.001, (Date.now() - startTime) / 1000)
                controller.onLeftEdgeDragEnded((mouse.x - startX) / seconds)
            }
        }

        // The shape that travels between the messages tab and the avatar.
        Rectangle {
            id: blob
            visible: false
            radius: TovanaTheme.radius3_5
            opacity: 0
            property real t: 0
            property bool towards: true
            property point from
            property point to

            function travel(towardsProfile) {
                const tab = header.messagesTab.mapToItem(normalLayout, header.messagesTab.width / 2,
                                                         header.messagesTab.height / 2)
                const avatar = header.avatar.mapToItem(normalLayout, header.avatar.width / 2,
                                                       header.avatar.height / 2)
                towards = towardsProfile
                from = towardsProfile ? tab : avatar
                to = towardsProfile ? avatar : tab
                visible = true
                blobAnimation.restart()
            }

            readonly property real p: towards ? t : 1 - t
            width: 80 + (44 - 80) * p
            height: 32 + (44 - 32) * p
            x: from.x + (to.x - from.x) * t - width / 2
            y: from.y + (to.y - from.y) * t - height / 2
            color: Qt.rgba(TovanaTheme.brand.r + (1 - TovanaTheme.brand.r) * p,
                           TovanaTheme.brand.g + (1 - TovanaTheme.brand.g) * p,
                           TovanaTheme.brand.b + (1 - TovanaTheme.brand.b) * p, 0.9)

            NumberAnimation {
                id: blobAnimation
                target: blob
                property: "t"
                from: 0
                to: 1
                duration: 320
                easing.type: Easing.InOutQuad
                onFinished: blob.visible = false
            }
            onTChanged: opacity = t < 0.08 ? t / 0.08 : t > 0.85 ? (1 - t) / 0.15 : 1
        }
    }

    // The suspended-account screen: it takes the record as `banStatus` and
    // reports `checkAgain()` and `signOut()`.
    Loader {
        id: bannedLoader
        anchors.fill: parent
        active: controller.isBanned && root.bannedScreen !== null
        sourceComponent: root.bannedScreen
    }
    Binding {
        target: bannedLoader.item
        when: bannedLoader.item !== null
        property: "banStatus"
        value: controller.banStatus
    }
    Connections {
        target: bannedLoader.item
        ignoreUnknownSignals: true
        function onCheckAgain() { controller.checkBanStatus(true) }
        function onSignOut() { controller.handleBannedLogout() }
    }
}
