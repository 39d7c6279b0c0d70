import QtQuick
import Tovana.Design
import Tovana.Shell

// The home container's header: the drawer button on the talk page, the tab
// pill whose indicator follows the pages, and the avatar that opens the
// profile page.
Rectangle {
    id: root

    required property ChatHomeWrapperController controller
    // The page position of the view, 0 to 4, fractional while it moves.
    property real pagePosition: 0
    // 0 to 1: the indicator shrinking away while the profile page shows.
    property real shrink: 0
    // 0 to 1: the avatar's glow while the profile page shows.
    property real glow: 0
    readonly property alias messagesTab: messagesCell
    readonly property alias avatar: avatarCell

    readonly property var tabIcons: ["auto_awesome", "play_circle_outline", "videocam", "chat_bubble_outline"]
    readonly property var tabTitles: ["Talk", "Reels", "Connect", "Messages"]
    readonly property color baseGrey: TovanaTheme.tabIconIdle
    readonly property real tabValue: Math.max(0, Math.min(3, pagePosition))
    readonly property real effectiveShrink: controller.currentIndex === 4 && shrink === 0 ? 1 : shrink

    height: TovanaTheme.homeHeaderHeight
    color: TovanaTheme.headerBg

    function mix(a, b, t) {
        return Qt.rgba(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t)
    }

    TvHeaderIconButton {
        objectName: "drawerButton"
        anchors.left: parent.left
        anchors.leftMargin: TovanaTheme.space2
        anchors.verticalCenter: parent.verticalCenter
        visible: root.controller.currentIndex === 0
        icon: "menu"
        toolTip: "Previous chats"
        onTap: root.controller.openSessionsDrawer()
    }

    Rectangle {
        id: pill
        objectName: "tabPill"
        anchors.centerIn: parent
        width: Math.min(360, root.width - 2 * 68)
        height: 44
        radius: TovanaTheme.radius5_5
        color: TovanaTheme.tabPillFill

        readonly property real cellWidth: width / 4

        Rectangle {
            objectName: "tabIndicator"
            y: (pill.height - height) / 2
            x: root.tabValue * pill.cellWidth + 6
            width: pill.cellWidth - 12
            height: 32
            radius: TovanaTheme.radius4
            color: TovanaTheme.tabIndicatorFill
            opacity: 1 - root.effectiveShrink
            transform: Scale {
                origin.x: (pill.cellWidth - 12) / 2
                xScale: 1 - 0.6 * root.effectiveShrink
            }
        }

        Row {
            anchors.fill: parent

            Repeater {
                model: 4

                Item {
                    id: cell
                    required property int index
                    objectName: "tab" + index
                    width: pill.cellWidth
                    height: pill.height

                    readonly property real d: Math.max(0, 1 - Math.abs(root.tabValue - index))
                    readonly property color active: root.mix(root.baseGrey, Qt.color("white"), d * d * (3 - 2 * d))

                    TvIcon {
                        anchors.centerIn: parent
                        name: root.tabIcons[cell.index]
                        size: 22
                        width: 22
                        height: 22
                        color: root.mix(root.baseGrey, cell.active, 1 - root.effectiveShrink)
                    }

                    Rectangle {
                        anchors.centerIn: parent
                        width: pill.cellWidth - 12
                        height: 32
                        radius: TovanaTheme.radius4
                        color: "white"
                        opacity: tabArea.pressed ? 0.16 : tabArea.containsMouse ? 0.08 : 0
                    }

                    MouseArea {
                        id: tabArea
                        objectName: "tabArea"
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.controller.requestTab(cell.index)

                        TvToolTip {
                            objectName: "tabToolTip"
                            visible: tabArea.containsMouse
                            text: root.tabTitles[cell.index]
                        }
                    }
                }
            }
        }

        Item {
            id: messagesCell
            x: 3 * pill.cellWidth
            width: pill.cellWidth
            height: pill.height
        }
    }

    Item {
        id: avatarCell
        objectName: "avatar"
        anchors.right: parent.right
        anchors.rightMargin: TovanaTheme.space3
        anchors.verticalCenter: parent.verticalCenter
        width: 44
        height: 44

        Rectangle {
            anchors.centerIn: parent
            width: 40 + 6 * root.glow
            height: width
            radius: width / 2
            color: "white"
            opacity: 0.6 * root.glow
            visible: root.glow > 0
        }

        Rectangle {
            anchors.centerIn: parent
            width: 40
            height: 40
            radius: TovanaTheme.radius5
            color: TovanaTheme.line
            border.color: TovanaTheme.whiteAt(0.5 + 0.5 * root.glow)
            border.width: 2 + 2 * root.glow
            clip: true

            TvRoundImage {
                id: photo
                objectName: "headerPhoto"
                anchors.fill: parent
                anchors.margins: TovanaTheme.space0_5
                source: root.controller.avatarUrl
            }

            TvText {
                anchors.centerIn: parent
                visible: !photo.ready
                text: root.controller.initials
                role: "label"
                color: TovanaTheme.brand
                font.weight: Font.DemiBold
            }
        }

        MouseArea {
            id: avatarArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: root.controller.onAvatarTapped()

            TvToolTip {
                visible: avatarArea.containsMouse
                text: "Profile"
            }
        }
    }
}
