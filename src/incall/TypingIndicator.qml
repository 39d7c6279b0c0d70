import QtQuick
import Tovana.Design

// A pill of three bouncing dots: someone is typing.
Rectangle {
    id: root

    property bool isLocal: false

    implicitWidth: dots.implicitWidth + TovanaTheme.space3 * 2
    implicitHeight: TovanaTheme.space6
    radius: TovanaTheme.radius4
    color: isLocal ? TovanaTheme.brand : TovanaTheme.callChatPartnerTyping
    opacity: 0
    scale: 0.8 + 0.2 * opacity
    Component.onCompleted: opacity = 1

    Behavior on opacity { NumberAnimation { duration: 300; easing.type: Easing.OutCubic } }

    Row {
        id: dots
        anchors.centerIn: parent
        spacing: 5

        Repeater {
            model: 3
            delegate: Rectangle {
                id: dot
                required property int index
                width: TovanaTheme.space2
                height: width
                radius: width / 2
                color: TovanaTheme.whiteAt(0.95)

                // The stagger is waited once; repeating it each round would
                // let the three dots drift into step.
                SequentialAnimation {
                    running: dot.visible
                    PauseAnimation { duration: dot.index * 200 }
                    SequentialAnimation {
                        loops: Animation.Infinite
                        NumberAnimation { target: dot; property: "y"; from: 0; to: -6; duration: 600; easing.type: Easing.InOutQuad }
                        NumberAnimation { target: dot; property: "y"; from: -6; to: 0; duration: 600; easing.type: Easing.InOutQuad }
                    }
                }
            }
        }
    }
}
