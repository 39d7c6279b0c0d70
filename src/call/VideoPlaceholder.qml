import QtQuick
import Tovana.Design
import Tovana.Call

// A person without video: their initials on a dark tile.
Rectangle {
    id: root

    property string name: "Unknown"

    color: TovanaTheme.cameraPanel

    Rectangle {
        anchors.centerIn: parent
        width: 80
        height: 80
        radius: 40
        color: TovanaTheme.alpha(TovanaTheme.accentBlue, 0.3)
        Text {
            objectName: "initials"
            anchors.centerIn: parent
            text: CallViewGeometry.initials(root.name)
            textFormat: Text.PlainText
            color: TovanaTheme.white
            font.pixelSize: 32
            font.weight: Font.DemiBold
        }
    }
}
