import QtQuick
import QtQuick.Controls
import Tovana.Design
import Tovana.Shell

// The previous-chats panel: slides in from the left over the home container
// and closes on a leftward swipe, a tap beside it or Escape.
Item {
    id: root

    // A panel over the route below: it comes and goes without a
    // transition and leaves that route in sight.
    readonly property bool isPanel: true
    property string currentSessionId
    property QtObject host
    readonly property alias controller: controller

    SessionsDrawerController {
        id: controller
        currentSessionId: root.currentSessionId
        host: root.host
    }

    Component.onCompleted: {
        controller.start()
        shown = true
    }

    // Bound, not assigned: the panel keeps its place when the window resizes.
    property bool shown: false

    Rectangle {
        objectName: "drawerVeil"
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
        objectName: "drawerPanel"
        width: Math.min(root.width * 0.85, 420)
        height: root.height
        x: root.shown ? 0 : -width
        color: TovanaTheme.drawerBg
        Behavior on x { NumberAnimation { duration: 300; easing.type: Easing.OutCubic } }

        DragHandler {
            target: null
            xAxis.enabled: true
            yAxis.enabled: false
            onActiveChanged: {
                if (active)
                    controller.dragStarted(centroid.position.x)
                else
                    controller.dragEnded()
            }
            onCentroidChanged: if (active) controller.dragUpdated(centroid.position.x)
        }

        Item {
            id: header
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: 56

            TvText {
                anchors.left: parent.left
                anchors.leftMargin: TovanaTheme.space4
                anchors.right: buttons.left
                anchors.verticalCenter: parent.verticalCenter
                text: "Previous Chats"
                color: TovanaTheme.textPrimary
                font.pixelSize: TovanaTheme.fontSize5xl
                font.bold: true
                elide: Text.ElideRight
            }

            Row {
                id: buttons
                anchors.right: parent.right
                anchors.rightMargin: TovanaTheme.space2
                anchors.verticalCenter: parent.verticalCenter
                spacing: TovanaTheme.space1

                Repeater {
                    model: [{ icon: "edit_square", tip: "New Chat" }, { icon: "auto_awesome_outlined", tip: "Memories" }]

                    ToolButton {
                        id: headerButton
                        required property var modelData
                        required property int index
                        width: 40
                        height: 40
                        TvToolTip {
                            visible: headerButton.hovered
                            text: headerButton.modelData.tip
                        }
                        contentItem: TvIcon {
                            name: modelData.icon
                            size: 24
                            implicitWidth: 24
                            implicitHeight: 24
                            color: TovanaTheme.textPrimary
                        }
                        background: null
                        onClicked: index === 0 ? controller.newChat() : controller.openMemories()
                    }
                }
            }
        }

        TextField {
            id: search
            objectName: "searchField"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: header.bottom
            anchors.margins: TovanaTheme.space4
            anchors.topMargin: TovanaTheme.space2
            height: 44
            leftPadding: TovanaTheme.space10
            rightPadding: TovanaTheme.space10
            placeholderText: "Search chats..."
            placeholderTextColor: TovanaTheme.textHint
            color: TovanaTheme.textPrimary
            font.family: TovanaTheme.fontFamily("body")
            onTextChanged: controller.searchText = text
            background: Rectangle {
                radius: TovanaTheme.radius3
                color: TovanaTheme.drawerSearchFill
                border.width: search.activeFocus ? 1 : 0
                border.color: TovanaTheme.drawerSearchBorder
            }
            TvIcon {
                anchors.left: parent.left
                anchors.leftMargin: TovanaTheme.space3
                anchors.verticalCenter: parent.verticalCenter
                name: "search"
                size: 18
                width: 18
                height: 18
                color: TovanaTheme.textHint
            }
            TvIcon {
                anchors.right: parent.right
                anchors.rightMargin: TovanaTheme.space3
                anchors.verticalCenter: parent.verticalCenter
                visible: search.text.length > 0
                name: "close"
                size: 18
                width: 18
                height: 18
                color: TovanaTheme.iconSecondary
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -6
                    cursorShape: Qt.PointingHandCursor
                    onClicked: search.clear()
                }
            }
        }

        Item {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: search.bottom
            anchors.bottom: parent.bottom
            anchors.topMargin: TovanaTheme.space2

            TvSpinner {
                anchors.centerIn: parent
                visible: controller.isLoading && controller.loadedCount === 0
                diameter: 32
                strokeWidth: 3
            }

            Column {
                anchors.centerIn: parent
                spacing: TovanaTheme.space2
                visible: !controller.isLoading && !controller.loadFailed && controller.sessions.length === 0
                TvIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: controller.searchInForce ? "search_off" : "chat_bubble_outline"
                    size: 48
                    width: 48
                    height: 48
                    color: TovanaTheme.textHint
                }
                TvText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: controller.searchInForce ? "No chats found" : "No chats yet"
                    role: "listTitle"
                    color: TovanaTheme.textPrimary
                }
                TvText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Start a conversation to see it here"
                    role: "bodySmall"
                    color: TovanaTheme.textSecondary
                }
            }

            Column {
                objectName: "loadFailure"
                anchors.centerIn: parent
                spacing: TovanaTheme.space3
                visible: !controller.isLoading && controller.loadFailed
                TvText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Failed to load sessions"
                    role: "listTitle"
                    color: TovanaTheme.textPrimary
                }
                AppTextButton {
                    objectName: "retryLoad"
                    anchors.horizontalCenter: parent.horizontalCenter
                    label: "Retry"
                    onPressed: controller.retryLoad()
                }
            }

            ListView {
                id: list
                objectName: "sessionsList"
                anchors.fill: parent
                anchors.leftMargin: TovanaTheme.space3
                anchors.rightMargin: TovanaTheme.space3
                clip: true
                spacing: TovanaTheme.space2
                visible: controller.sessions.length > 0
                model: controller.sessions
                onContentYChanged: controller.onScroll(contentY - originY, Math.max(0, contentHeight - height))
                footer: Item {
                    width: list.width
                    height: controller.isLoading ? 48 : 8
                    TvSpinner { anchors.centerIn: parent; visible: controller.isLoading }
                }

                delegate: Rectangle {
                    id: row
                    required property var modelData
                    required property int index
                    width: list.width
                    height: content.implicitHeight + 28
                    radius: TovanaTheme.radius3
                    color: modelData.isCurrent ? TovanaTheme.cursorColor : TovanaTheme.drawerInactiveItemBg
                    border.width: modelData.isCurrent ? 0 : 1
                    border.color: TovanaTheme.drawerInactiveItemBorder

                    Column {
                        id: content
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.leftMargin: TovanaTheme.space4
                        anchors.rightMargin: TovanaTheme.space4
                        spacing: TovanaTheme.space1
                        TvText {
                            width: parent.width
                            text: row.modelData.title
                            font.pixelSize: TovanaTheme.fontSizeBase
                            font.weight: row.modelData.isCurrent ? Font.DemiBold : Font.Medium
                            color: row.modelData.isCurrent ? TovanaTheme.drawerActiveItemText
                                                           : (TovanaTheme.isDark ? "white" : TovanaTheme.ink)
                            maximumLineCount: 2
                            wrapMode: Text.Wrap
                            elide: Text.ElideRight
                        }
                        TvText {
                            text: row.modelData.time
                            font.pixelSize: TovanaTheme.fontSizeXs
                            color: row.modelData.isCurrent ? Qt.alpha(TovanaTheme.drawerActiveItemText, 0.7)
                                                           : TovanaTheme.textSecondary
                        }
                    }

                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: controller.selectSession(row.index)
                    }
                }
            }
        }
    }
}
