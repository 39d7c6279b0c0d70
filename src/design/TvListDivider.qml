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
        anchors.leftMargin: TovanaTheme.space4
        anchors.rightMargin: TovanaTheme.space4
        color: TovanaTheme.line
    }
}
