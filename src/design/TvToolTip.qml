import QtQuick
import QtQuick.Templates as T
import Tovana.Design

// The tooltip of the design layer: a small dark label under its parent,
// shown after the pointer has rested a moment. The caller binds `visible`
// to its own hover state.
T.ToolTip {
    id: root

    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height + 4 : 0
    delay: 500
    margins: TovanaTheme.space1_5
    leftPadding: TovanaTheme.space2_5
    rightPadding: TovanaTheme.space2_5
    topPadding: 5
    bottomPadding: 5
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset, implicitContentHeight + topPadding + bottomPadding)
    closePolicy: T.Popup.NoAutoClose

    contentItem: TvText {
        text: root.text
        role: "caption"
        color: "white"
    }

    background: Rectangle {
        radius: TovanaTheme.radius1_5
        color: TovanaTheme.toastSurface
        border.color: TovanaTheme.whiteAt(0.12)
    }
}
