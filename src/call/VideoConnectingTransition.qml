import QtQuick
import Qt5Compat.GraphicalEffects
import Tovana.Design
import Tovana.Call

// The whole page while a call is being joined: two rings rippling out of a
// glowing disc, and a line of text.
Rectangle {
    id: root

    property bool isAudioOnly: false

    color: TovanaTheme.black
    opacity: 0
    Component.onCompleted: opacity = 1
    Behavior on opacity { NumberAnimation { duration: 800; easing.type: Easing.OutQuad } }

    RadialGradient {
        anchors.fill: parent
        verticalRadius: Math.max(root.width, root.height) * 0.7
        horizontalRadius: verticalRadius
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.darker(TovanaTheme.deepBrand, 5) }
            GradientStop { position: 0.5; color: TovanaTheme.cameraBacking }
            GradientStop { position: 1; color: TovanaTheme.black }
        }
    }

    // The loops report work under way, like a spinner: they stop only while
    // nobody can see the window.
    property real ring
    property real pulse
    NumberAnimation on ring { from: 0; to: 1; duration: 2400; loops: Animation.Infinite; running: root.visible && ActivityMonitor.windowShown }
    SequentialAnimation on pulse {
        running: root.visible && ActivityMonitor.windowShown
        loops: Animation.Infinite
        NumberAnimation { from: 0.8; to: 1.2; duration: 1800; easing.type: Easing.InOutQuad }
        NumberAnimation { from: 1.2; to: 0.8; duration: 1800; easing.type: Easing.InOutQuad }
    }

    Column {
        anchors.centerIn: parent
        spacing: TovanaTheme.space2

        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 140
            height: 140
            Repeater {
                model: [0, 0.5]
                delegate: Rectangle {
                    required property real modelData
                    readonly property real t: (root.ring + modelData) % 1
                    anchors.centerIn: parent
                    width: 80 + 60 * t
                    height: width
                    radius: width / 2
                    color: "transparent"
                    border.width: 1.5
                    border.color: TovanaTheme.brand
                    opacity: (1 - t) * (modelData === 0 ? 0.4 : 0.3)
                }
            }
            Rectangle {
                anchors.centerIn: parent
                width: 72 * root.pulse
                height: width
                radius: width / 2
                color: TovanaTheme.alpha(TovanaTheme.brand, 0.18)
            }
            Rectangle {
                anchors.centerIn: parent
                width: 56
                height: 56
                radius: 28
                color: TovanaTheme.alpha(TovanaTheme.brand, 0.15)
                border.width: 1.5
                border.color: TovanaTheme.alpha(TovanaTheme.brand, 0.4)
                CallIcon {
                    objectName: "connectingIcon"
                    anchors.centerIn: parent
                    width: 26
                    height: 26
                    name: root.isAudioOnly ? "headset" : "videocam"
                    color: TovanaTheme.white
                }
            }
        }
        Text {
            objectName: "connectingTitle"
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.isAudioOnly ? "Setting up audio" : "Getting you connected"
            color: TovanaTheme.white
            font.pixelSize: TovanaTheme.fontSize3xl
            font.weight: Font.DemiBold
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "This will only take a moment"
            color: TovanaTheme.whiteAt(0.62)
            font.pixelSize: TovanaTheme.fontSizeMd
        }
        Item { width: 1; height: TovanaTheme.space3 }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 180
            height: 3
            radius: 1.5
            color: TovanaTheme.whiteAt(0.08)
            clip: true
            Rectangle {
                id: bar
                width: 60
                height: 3
                radius: 1.5
                color: TovanaTheme.brand
                NumberAnimation on x { from: -60; to: 180; duration: 1400; loops: Animation.Infinite; running: root.visible && ActivityMonitor.windowShown }
            }
        }
    }
}
