import QtQuick
import Tovana.Design

// Hosts the toasts and the snack bar above the window's content. `backdrop`
// is the content itself, which the toasts show blurred behind them.
//
// A notice never covers the control it is about: it floats above the
// screen's own bottom controls (TvSnackBar.bottomInset, set by the screen),
// and above a popup open next to it (its items are this layer's siblings in
// the window's overlay), or at the window's top when the popup leaves no
// room above it.
Item {
    id: root

    property Item backdrop: null

    // The room a notice takes, with its margin: three lines of text.
    readonly property real noticeRoom: 76 + TovanaTheme.space4
    // The lowest a notice may reach.
    readonly property real noticeFloor: {
        let floor = height - TovanaTheme.space4 - TvSnackBar.bottomInset
        const host = parent
        if (!host)
            return floor
        const siblings = host.children
        for (let i = 0; i < siblings.length; ++i) {
            const item = siblings[i]
            // Dimmers and full-window layers (this one too) are no popup.
            if (item === root || !item.visible || item.opacity <= 0 || item.width >= host.width - 1
                    || item.height >= host.height - 1)
                continue
            // The notices' band reaches into the popup: above it when there is room.
            if (item.y + item.height > floor - noticeRoom && item.y < floor)
                floor = item.y - TovanaTheme.space2 >= noticeRoom ? item.y - TovanaTheme.space2 : noticeRoom
        }
        return floor
    }

    z: 1000
    // The layer itself takes no pointer: over a modal dialog it would
    // otherwise stand first under the mouse, and the dialog would lose its
    // wheel. The toasts and the snack bar in it still take theirs.
    containmentMask: QtObject {
        function contains(point: point): bool { return false }
    }

    SnackBarView {
        id: snackBar
        objectName: "snackBar"
        bottomEdge: root.noticeFloor
    }

    Repeater {
        objectName: "toastRepeater"
        model: AppToast.toasts

        delegate: ToastCard {
            required property int index
            required message
            required type
            required position
            z: index
            backdrop: root.backdrop
            // Clear of the screen's controls and popups, and above the snack
            // bar when one shows.
            bottomLimit: snackBar.showing ? snackBar.y - TovanaTheme.space2 : root.noticeFloor + TovanaTheme.space4 - 50
            fallbackTop: snackBar.showing ? snackBar.y + snackBar.height + TovanaTheme.space2 : TovanaTheme.space4
        }
    }
}
