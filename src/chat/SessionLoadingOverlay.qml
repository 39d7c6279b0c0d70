import QtQuick
import Tovana.Chat
import Tovana.Design

// Shown while an earlier session opens: two turning rings, a title and a
// "Please wait" line whose dots cycle.
Rectangle {
    id: root

    property bool active: false
    property int tick: 0

    // The wait has no limit of its own: the person can stop waiting.
    signal cancelled()

    color: TovanaTheme.whiteAt(0.94)
    opacity: active ? 1 : 0
    visible: opacity > 0
    Behavior on opacity { NumberAnimation { duration: root.active ? 500 : 300 } }

    // Swallows input while the session loads.
    MouseArea { anchors.fill: parent; enabled: root.visible }

    Column {
        anchors.centerIn: parent
        spacing: 22

        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 72
            height: 72
            TvSpinner {
                anchors.centerIn: parent
                diameter: 72
                strokeWidth: 3
                color: TovanaTheme.brand
            }
            TvSpinner {
                anchors.centerIn: parent
                diameter: 48
                strokeWidth: 3
                color: TovanaTheme.alpha(TovanaTheme.accentBlue, 0.8)
                rotation: 180
            }
        }

        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: TovanaTheme.space1_5
            opacity: root.active ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 800 } }

            TvText {
                anchors.horizontalCenter: parent.horizontalCenter
                role: "pageHeading"
                text: "Getting your Session Ready"
            }
            TvText {
                objectName: "pleaseWait"
                anchors.horizontalCenter: parent.horizontalCenter
                role: "body"
                secondary: true
                text: "Please wait" + ChatViewDecisions.loadingDots(root.tick)
            }
            AppTextButton {
                objectName: "cancelLoading"
                anchors.horizontalCenter: parent.horizontalCenter
                label: "Cancel"
                onPressed: root.cancelled()
            }
        }
    }

    ClockTicker {
        intervalMs: 500
        running: root.visible
        onTick: root.tick++
    }
}
