import QtQuick
import QtQuick.Templates as T
import Tovana.Design

// A white card, light at night too, with a soft shadow and insets of 16.
T.Pane {
    id: root

    padding: TovanaTheme.space4
    implicitWidth: Math.max(implicitBackgroundWidth, contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight, contentHeight + topPadding + bottomPadding)

    background: Item {
        TvBoxShadow {
            anchors.fill: parent
            radius: TovanaTheme.radius4
            shadows: TovanaTheme.shadowSm
        }
        Rectangle {
            anchors.fill: parent
            radius: TovanaTheme.radius4
            color: "white"
        }
    }
}
