import QtQuick
import QtQuick.Layouts
import Tovana.Design

// A hairline between list rows, inset by 16 at both ends.
Item {
    implicitWidth: 320
    implicitHeight: 1
    Layout.fillWidth: true

    Rectangle {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        color: TovanaTheme.line
    }
}
