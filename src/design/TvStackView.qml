import QtQuick
import QtQuick.Controls
import Tovana.Design

// The app's page stack: a page comes in from the right while fading in,
// the page under it slides 30 % to the left and fades out; popping plays
// both backwards. Brand shows wherever a page is translucent or moved aside.
StackView {
    id: root

    property int transitionDuration: 300

    background: Rectangle { color: TovanaTheme.brand }

    // Panels (pages with `isPanel` set) come and go without a transition and
    // leave the page below them in sight. An operation without a transition
    // still jumps the transitions to their end (the page under a new panel
    // ends faded out, and stays so when the panel goes), so once the stack is
    // still, the top page and every page under a panel are put back in place
    // and fully shown, and the pages hidden below them stay hidden.
    function settlePages() {
        if (busy)
            return
        let inSight = true
        for (let i = depth - 1; i >= 0; --i) {
            const item = get(i, StackView.DontLoad)
            if (!item)
                continue
            if (inSight) {
                item.opacity = 1
                item.x = 0
                item.visible = true
            } else {
                item.visible = false
            }
            inSight = inSight && item.isPanel === true
        }
    }
    onBusyChanged: if (!busy) settlePages()

    pushEnter: Transition {
        ParallelAnimation {
            XAnimator { from: root.width; to: 0; duration: root.transitionDuration; easing.type: Easing.OutCubic }
            OpacityAnimator { from: 0; to: 1; duration: root.transitionDuration; easing.type: Easing.OutCubic }
        }
    }
    pushExit: Transition {
        ParallelAnimation {
            XAnimator { from: 0; to: -0.3 * root.width; duration: root.transitionDuration; easing.type: Easing.OutCubic }
            OpacityAnimator { from: 1; to: 0; duration: root.transitionDuration; easing.type: Easing.OutCubic }
        }
    }
    // A route running backwards follows the ease-in cubic curve from its end,
    // which over time is the ease-out cubic path from the other side.
    popEnter: Transition {
        ParallelAnimation {
            XAnimator { from: -0.3 * root.width; to: 0; duration: root.transitionDuration; easing.type: Easing.OutCubic }
            OpacityAnimator { from: 0; to: 1; duration: root.transitionDuration; easing.type: Easing.OutCubic }
        }
    }
    popExit: Transition {
        ParallelAnimation {
            XAnimator { from: 0; to: root.width; duration: root.transitionDuration; easing.type: Easing.OutCubic }
            OpacityAnimator { from: 1; to: 0; duration: root.transitionDuration; easing.type: Easing.OutCubic }
        }
    }
    replaceEnter: pushEnter
    replaceExit: pushExit
}
