import QtQuick
import QtQuick.Controls

ApplicationWindow {
    id: window
    width: 1280
    height: 800
    visible: true
    title: "Tovana"
    color: "#0B1220"

    Label {
        anchors.centerIn: parent
        text: "Tovana"
        color: "#FFFFFF"
        font.pixelSize: 32
    }
}
