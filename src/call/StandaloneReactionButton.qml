import QtQuick
import Tovana.Design
import Tovana.Call

// The heart (the keep-talking offer) and the end-call button in one capsule.
GlassContainer {
    id: root

    property bool isExtended: false

    signal heartTap()
    signal endTap()
    signal endLongPress()

    borderRadius: 32
    padding: 4
    width: 64
    height: 56 * 2 + 4 + 8

    Column {
        spacing: 4
        Rectangle {
            objectName: "heartButton"
            width: 56
            height: 56
            radius: 28
            color: TovanaTheme.white
            CallIcon {
                anchors.centerIn: parent
                width: 28
                height: 28
                name: root.isExtended ? "heart" : "heart_outline"
                color: TovanaTheme.brand
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: {
                    Haptics.light()
                    root.heartTap()
                }
            }
            TvButtonFeedback {
                toolTip: "Keep talking"
                veilColor: TovanaTheme.blackAt(0.08)
                onActivated: {
                    Haptics.light()
                    root.heartTap()
                }
            }
        }
        Rectangle {
            objectName: "endButton"
            width: 56
            height: 56
            radius: 28
            color: TovanaTheme.brand
            CallIcon { anchors.centerIn: parent; width: 28; height: 28; name: "close"; color: TovanaTheme.white }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: root.endTap()
                onPressAndHold: root.endLongPress()
            }
            TvButtonFeedback {
                toolTip: "End round (Esc)"
                onActivated: root.endTap()
            }
        }
    }
}
