import QtQuick
import Tovana.Design

// The floating snack bar that TvSnackBar shows, drawn as every notice is
// (ToastBody): centred near the bottom edge, with its bottom at `bottomEdge`
// (ToastLayer keeps it clear of the screen's own controls and of an open
// popup).
Item {
    id: root

    property bool showing: TvSnackBar.showing
    property string message: TvSnackBar.message
    // The kind's colour: the badge and its icon.
    property color barColor: TvSnackBar.color
    property color ink: TvSnackBar.ink
    property string icon: TvSnackBar.icon
    // What the message is drawn on.
    readonly property color surface: body.color
    property real bottomEdge: parent ? parent.height - TovanaTheme.space4 - TvSnackBar.bottomInset : 0

    width: parent ? Math.min(parent.width - 2 * TovanaTheme.space5, TovanaTheme.noticeMaxWidth) : 320
    x: parent ? (parent.width - width) / 2 : 0
    y: bottomEdge - height
    height: body.implicitHeight

    visible: opacity > 0
    opacity: showing ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: 150 } }

    Connections {
        target: TvSnackBar
        function onCurrentChanged() {
            if (TvSnackBar.showing)
                enter.restart()
        }
    }

    transform: Translate { id: lift; y: 0 }
    NumberAnimation {
        id: enter
        target: lift; property: "y"; from: 24; to: 0; duration: 250; easing.type: Easing.OutCubic
    }

    ToastBody {
        id: body
        anchors.fill: parent
        message: root.message
        accent: root.barColor
        icon: root.icon
        messageName: "snackBarMessage"
    }
}
