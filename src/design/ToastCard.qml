import QtQuick
import Tovana.Design

// One toast: a blurred ToastBody (the look every notice shares). It slides
// up and fades in once; it leaves at once when AppToast drops it.
Item {
    id: root

    property string message
    property int type: AppToast.Info
    property int position: AppToast.Bottom
    property Item backdrop: null
    // The lowest a bottom toast may reach: clear of the screen's bottom
    // controls, an open popup and the snack bar showing (ToastLayer).
    property real bottomLimit: Infinity
    // Where it goes when no room is left above that: the window's top,
    // under the snack bar if one shows there.
    property real fallbackTop: TovanaTheme.space4

    readonly property color typeColor: AppToast.colorOf(type)
    readonly property real slideOffset: height

    width: parent ? Math.min(parent.width - 32, TovanaTheme.noticeMaxWidth) : 320
    x: parent ? (parent.width - width) / 2 : 16
    height: card.implicitHeight
    y: {
        if (!parent)
            return 0
        switch (position) {
        case AppToast.Top: return 50
        case AppToast.Center: return (parent.height - height) / 2
        default: {
            const top = Math.min(parent.height - 50, bottomLimit) - height
            return top >= TovanaTheme.space4 ? top : fallbackTop
        }
        }
    }

    opacity: 0
    transform: Translate { id: slide; y: root.slideOffset }

    ParallelAnimation {
        running: true
        NumberAnimation {
            target: root; property: "opacity"; from: 0; to: 1; duration: 300
            easing.type: Easing.BezierSpline; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
        }
        NumberAnimation {
            target: slide; property: "y"; from: root.slideOffset; to: 0; duration: 300
            easing.type: Easing.BezierSpline; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
        }
    }

    TvBoxShadow {
        anchors.fill: parent
        radius: TovanaTheme.radius3
        shadows: [{ color: TovanaTheme.alpha(root.typeColor, 0.1), offsetX: 0, offsetY: 4, blurRadius: 20, spread: 0 }]
    }

    // What lies behind the toast, blurred and clipped to its corners; the
    // blur comes in with the first toast, not with the window.
    Loader {
        objectName: "toastBackdrop"
        anchors.fill: parent
        active: root.backdrop !== null
        source: "ToastBackdrop.qml"
        onLoaded: {
            item.toast = root
            item.backdrop = Qt.binding(function() { return root.backdrop })
        }
    }

    ToastBody {
        id: card
        anchors.fill: parent
        message: root.message
        accent: root.typeColor
        icon: AppToast.iconOf(root.type)
    }
}
