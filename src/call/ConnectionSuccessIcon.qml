import QtQuick
import Tovana.Design
import Tovana.Call

// The icon of the "You're connected!" dialog: a heart in a glow with two
// small hearts rising beside it.
Item {
    id: root

    property real progress

    implicitWidth: 100
    implicitHeight: 100

    SequentialAnimation on progress {
        PauseAnimation { duration: 180 }
        NumberAnimation { from: 0; to: 1; duration: 420; easing.type: Easing.OutQuad }
    }

    Rectangle {
        anchors.centerIn: parent
        width: 100
        height: 100
        radius: 50
        gradient: Gradient {
            orientation: Gradient.Vertical
            GradientStop { position: 0; color: TovanaTheme.alpha(TovanaTheme.brand, 0.2) }
            GradientStop { position: 1; color: TovanaTheme.alpha(TovanaTheme.brand, 0.05) }
        }
    }
    Rectangle {
        anchors.centerIn: parent
        width: 80
        height: 80
        radius: 40
        color: TovanaTheme.alpha(TovanaTheme.brand, 0.1)
        CallIcon { anchors.centerIn: parent; width: 40; height: 40; name: "heart"; color: TovanaTheme.brand }
    }
    CallIcon {
        x: root.width - 24
        y: 4 - 10 * root.progress
        width: 20
        height: 20
        opacity: root.progress
        name: "heart"
        color: TovanaTheme.brand
    }
    CallIcon {
        x: 4
        y: 10 - 15 * root.progress
        width: 16
        height: 16
        opacity: root.progress
        name: "heart"
        color: TovanaTheme.alpha(TovanaTheme.brand, 0.7)
    }
}
