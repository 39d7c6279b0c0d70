import QtQuick
import Tovana.Design

// The floating snack bar that TvSnackBar shows: a coloured bar near the
// bottom edge with its icon and message in an ink that reads on it.
Item {
    id: root

    property bool showing: TvSnackBar.showing
    property string message: TvSnackBar.message
    property color barColor: TvSnackBar.color
    property color ink: TvSnackBar.ink
    property string icon: TvSnackBar.icon

    anchors.left: parent ? parent.left : undefined
    anchors.right: parent ? parent.right : undefined
    anchors.bottom: parent ? parent.bottom : undefined
    // A screen's bottom controls (TvSnackBar.bottomInset) stand in its
    // corners too: the bar keeps clear of them on every side.
    anchors.leftMargin: TovanaTheme.space5 + TvSnackBar.bottomInset
    anchors.rightMargin: TovanaTheme.space5 + TvSnackBar.bottomInset
    anchors.bottomMargin: TovanaTheme.space4 + TvSnackBar.bottomInset
    height: bar.implicitHeight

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

    Rectangle {
        id: bar
        anchors.fill: parent
        implicitHeight: Math.max(48, content.implicitHeight + 28)
        radius: TovanaTheme.radius2
        color: root.barColor

        Row {
            id: content
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: TovanaTheme.space4
            anchors.rightMargin: TovanaTheme.space4
            anchors.verticalCenter: parent.verticalCenter
            spacing: TovanaTheme.space2

            TvIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: root.icon
                size: 20
                width: 20
                height: 20
                color: root.ink
            }
            TvText {
                objectName: "snackBarMessage"
                anchors.verticalCenter: parent.verticalCenter
                width: content.width - 28
                role: "bodySmall"
                text: root.message
                textFormat: Text.PlainText
                color: root.ink
                wrapMode: Text.Wrap
            }
        }
    }
}
