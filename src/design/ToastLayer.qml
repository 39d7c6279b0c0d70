import QtQuick
import Tovana.Design

// Hosts the toasts and the snack bar above the window's content. `backdrop`
// is the content itself, which the toasts show blurred behind them.
Item {
    id: root

    property Item backdrop: null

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
            // A toast raised while the snack bar shows stands above it.
            bottomLimit: snackBar.showing ? snackBar.y - TovanaTheme.space2 : Infinity
        }
    }
}
