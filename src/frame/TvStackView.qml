import QtQuick
import QtQuick.Controls
import Tovana.Frame

// The app's page stack: a page comes in from the right while fading in,
// the page under it slides 30 % to the left and fades out; popping plays
// both backwards. Brand shows wherever a page is translucent or moved aside.
StackView {
    id: root

    property int transitionDuration: 300

    background: Rectangle { color: TovanaTheme.brand }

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
