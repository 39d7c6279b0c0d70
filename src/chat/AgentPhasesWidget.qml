import QtQuick
import Tovana.Design

// The backend is still at work on this answer: one small, faint ring while a
// phase runs; nothing otherwise.
Item {
    id: root

    property bool indicatorVisible: false

    implicitWidth: indicatorVisible ? 14 : 0
    implicitHeight: indicatorVisible ? 22 : 0
    visible: indicatorVisible

    TvSpinner {
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        diameter: 12
        strokeWidth: 1.5
        color: TovanaTheme.alpha(TovanaTheme.mist, 0.7)
        visible: root.indicatorVisible
    }
}
