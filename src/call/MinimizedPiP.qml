import QtQuick
import Tovana.Design
import Tovana.Call

// The self-view put away: a small round glass button in its corner.
GlassCircle {
    id: root

    property int corner: 1
    property Item areaItem: parent

    signal tapped()

    size: 48
    borderColor: TovanaTheme.whiteAt(0.2)
    y: 8
    x: corner === 1 || corner === 2 ? (areaItem ? areaItem.width : 0) - width - 8 : 8

    CallIcon {
        anchors.centerIn: parent
        width: 24
        height: 24
        name: "person"
        color: TovanaTheme.white
    }
    MouseArea {
        objectName: "minimizedPiPArea"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: {
            Haptics.light()
            root.tapped()
        }
    }
}
