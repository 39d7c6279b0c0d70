import QtQuick
import Tovana.Design

// The vertical wheel of intentions: about three cards in sight, snapping to
// whole items; the centred card is the chosen one. Moving it is the
// controller's decision (keys, chevrons, card taps); the wheel reports where
// it came to rest.
ListView {
    id: wheel

    required property var homeState
    readonly property real cardHeight: 84

    orientation: ListView.Vertical
    clip: true
    model: homeState.intentions
    spacing: TovanaTheme.space2
    snapMode: ListView.SnapOneItem
    highlightRangeMode: ListView.StrictlyEnforceRange
    preferredHighlightBegin: (height - cardHeight) / 2
    preferredHighlightEnd: (height + cardHeight) / 2
    highlightMoveDuration: 350
    highlightMoveVelocity: -1
    boundsBehavior: Flickable.StopAtBounds
    currentIndex: 0
    interactive: !homeState.busy
    // Keys reach the controller through the home container, not the list.
    keyNavigationEnabled: false

    onCurrentIndexChanged: homeState.wheelSettled(currentIndex)

    function scrollTo(index, animated) {
        if (!animated) {
            const duration = highlightMoveDuration
            highlightMoveDuration = 0
            currentIndex = index
            highlightMoveDuration = duration
        } else {
            currentIndex = index
        }
    }

    Connections {
        target: wheel.homeState
        function onScrollWheelRequested(index, animated) { wheel.scrollTo(index, animated) }
    }

    delegate: Item {
        id: slot
        required property int index
        required property var modelData
        readonly property bool centred: index === wheel.homeState.wheelIndex
        readonly property real distance: Math.min(1, Math.abs((y - wheel.contentY) + height / 2 - wheel.height / 2)
                                                  / wheel.height)
        width: wheel.width
        height: wheel.cardHeight

        // A click on the centred card chooses it; on another, brings it to the centre.
        function activate() {
            if (centred)
                wheel.homeState.selectIntent(modelData.id)
            else if (!wheel.homeState.busy)
                wheel.scrollTo(index, true)
        }

        Rectangle {
            objectName: "wheelCard" + slot.index
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width * (slot.centred ? 1 : 0.88)
            height: parent.height * (slot.centred ? 1 : 0.86)
            anchors.verticalCenter: parent.verticalCenter
            radius: TovanaTheme.radius5
            color: slot.centred ? TovanaTheme.brand : TovanaTheme.whiteAt(0.1)
            border.color: slot.centred ? TovanaTheme.brand : TovanaTheme.whiteAt(0.16)
            opacity: 1 - slot.distance * 0.6
            Behavior on width { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }

            Row {
                anchors.centerIn: parent
                spacing: TovanaTheme.space3
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: slot.modelData.emoji
                    textFormat: Text.PlainText
                    font.pixelSize: TovanaTheme.fontSize3xl
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: slot.modelData.name
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    color: slot.centred ? TovanaTheme.white : TovanaTheme.whiteAt(0.6)
                    font.pixelSize: TovanaTheme.fontSizeXl
                    font.weight: Font.DemiBold
                }
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                // Inside a MouseArea `wheel` names its wheel signal, not the
                // list: the slot does the work.
                onClicked: slot.activate()
            }
        }
    }
}
