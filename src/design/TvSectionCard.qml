import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tovana.Design

// A soft-surface section with a hairline border; it has no night variant.
T.Pane {
    id: root

    padding: 0
    implicitWidth: Math.max(implicitBackgroundWidth, contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight, contentHeight + topPadding + bottomPadding)
    Layout.alignment: Qt.AlignLeft | Qt.AlignTop

    background: Rectangle {
        radius: TovanaTheme.radius4
        color: TovanaTheme.softSurface
        border.width: 1
        border.color: TovanaTheme.line
    }
}
