import QtQuick
import QtQuick.Controls
import Tovana.Design

// A pop-up menu in the design's colours: an opaque card under the pointer,
// its rows DmMenuItem.
Menu {
    id: root

    padding: TovanaTheme.space1
    background: Rectangle {
        implicitWidth: 220
        radius: TovanaTheme.radius3
        color: TovanaTheme.modalBg
        border.width: 1
        border.color: TovanaTheme.cardBorder
    }
}
