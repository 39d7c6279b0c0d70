import QtQuick
import QtQuick.Controls
import Tovana.Design
import Tovana.Shell

// The "Menu" panel that slides in from the trailing edge: profile editor,
// settings, support and the terms.
Item {
    id: root

    // A panel over the route below: it comes and goes without a
    // transition and leaves that route in sight.
    readonly property bool isPanel: true
    readonly property alias controller: controller

    NavigationController { id: controller }

    Component.onCompleted: {
        controller.start()
        shown = true
    }

    // Bound, not assigned: the panel keeps its place when the window resizes.
    property bool shown: false

    Rectangle {
        anchors.fill: parent
        color: "black"
        opacity: 0.4
        MouseArea {
            anchors.fill: parent
            onClicked: controller.close()
        }
    }

    Rectangle {
        id: panel
        objectName: "menuPanel"
        width: Math.min(root.width * 0.85, 420)
        height: root.height
        x: root.shown ? root.width - width : root.width
        color: TovanaTheme.brand
        Behavior on x { NumberAnimation { duration: 300; easing.type: Easing.OutCubic } }

        Item {
            id: appBar
            anchors.left: parent.left
            anchors.right: parent.right
            height: 60

            TvHeaderIconButton {
                objectName: "menuBack"
                anchors.left: parent.left
                anchors.leftMargin: TovanaTheme.space2
                anchors.verticalCenter: parent.verticalCenter
                icon: "arrow_back_ios_new"
                onTap: controller.close()
            }
            Text {
                anchors.centerIn: parent
                text: "Menu"
                color: "white"
                font.family: TovanaTheme.fontFamily("barTitle")
                font.pixelSize: TovanaTheme.fontSize3xl
                font.weight: Font.Medium
                font.letterSpacing: -0.5
            }
        }

        BusyIndicator {
            anchors.centerIn: parent
            running: controller.isLoading
            visible: running
            palette.dark: "white"
        }

        Flickable {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: appBar.bottom
            anchors.bottom: parent.bottom
            anchors.leftMargin: TovanaTheme.space2
            anchors.rightMargin: TovanaTheme.space2
            anchors.topMargin: TovanaTheme.space5
            visible: !controller.isLoading
            contentHeight: items.height + 30
            clip: true

            Column {
                id: items
                width: parent.width
                spacing: TovanaTheme.space2

                Repeater {
                    model: controller.menuItems

                    Rectangle {
                        required property var modelData
                        required property int index
                        objectName: "menuItem" + index
                        width: items.width
                        height: 52
                        radius: TovanaTheme.radius2
                        color: tap.pressed ? TovanaTheme.whiteAt(0.15) : tap.containsMouse ? TovanaTheme.whiteAt(0.08)
                                                                                        : "transparent"
                        TvIcon {
                            id: icon
                            anchors.left: parent.left
                            anchors.leftMargin: TovanaTheme.space4
                            anchors.verticalCenter: parent.verticalCenter
                            name: modelData.icon
                            size: 20
                            width: 20
                            height: 20
                            color: "white"
                        }
                        Text {
                            anchors.left: icon.right
                            anchors.leftMargin: TovanaTheme.space3
                            anchors.right: chevron.left
                            anchors.rightMargin: TovanaTheme.space3
                            anchors.verticalCenter: parent.verticalCenter
                            text: modelData.title
                            color: "white"
                            font.family: TovanaTheme.fontFamily("displayHeading")
                            font.pixelSize: TovanaTheme.fontSizeLg
                            font.letterSpacing: -0.3
                            elide: Text.ElideRight
                        }
                        TvIcon {
                            id: chevron
                            anchors.right: parent.right
                            anchors.rightMargin: TovanaTheme.space4
                            anchors.verticalCenter: parent.verticalCenter
                            name: "arrow_forward_ios"
                            size: 14
                            width: 14
                            height: 14
                            color: TovanaTheme.whiteAt(0.6)
                        }
                        MouseArea {
                            id: tap
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: controller.activate(index)
                        }
                    }
                }
            }
        }
    }
}
