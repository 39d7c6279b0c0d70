import QtQuick
import Tovana.Design

// The brand gradient's wide button; while busy it shows a spinner and does
// not react.
Item {
    id: root

    property string label
    property bool busy: false

    signal pressed()

    implicitHeight: 48
    implicitWidth: 220

    Rectangle {
        anchors.fill: parent
        radius: TovanaTheme.radius6
        opacity: root.busy ? 0.5 : 1
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: TovanaTheme.brand }
            GradientStop { position: 1; color: Qt.lighter(TovanaTheme.brand, 1.3) }
        }
    }
    TvText {
        anchors.centerIn: parent
        visible: !root.busy
        text: root.label
        font.pixelSize: TovanaTheme.fontSizeLg
        font.bold: true
        color: TovanaTheme.white
    }
    TvSpinner {
        anchors.centerIn: parent
        visible: root.busy
        color: TovanaTheme.white
        diameter: 20
    }
    MouseArea {
        anchors.fill: parent
        enabled: !root.busy
        cursorShape: Qt.PointingHandCursor
        onClicked: root.pressed()
    }
    TvButtonFeedback {
        radius: TovanaTheme.radius6
        onActivated: if (!root.busy) root.pressed()
    }
}
