import QtQuick
import QtQuick.Controls
import Tovana.Design
import Tovana.Shell

// The one-time invitation to turn notifications on.
Item {
    id: root

    property bool fromOnboarding: false
    readonly property alias controller: controller

    NotificationPermissionController {
        id: controller
        fromOnboarding: root.fromOnboarding
        onPermissionDenied: deniedDialog.show()
        onNotificationsEnabled: function(message) { TvSnackBar.success(message) }
        onEnableFailed: function(message) { TvSnackBar.error(message) }
    }

    Component.onCompleted: controller.start()

    Rectangle {
        id: backdrop
        anchors.fill: parent
        property real shift
        SequentialAnimation on shift {
            loops: Animation.Infinite
            paused: !backdrop.visible || !ActivityMonitor.decorationsRunning
            NumberAnimation { from: 0; to: 1; duration: 8000; easing.type: Easing.InOutQuad }
            NumberAnimation { from: 1; to: 0; duration: 8000; easing.type: Easing.InOutQuad }
        }
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Qt.tint(TovanaTheme.brand, TovanaTheme.translucent(TovanaTheme.promptTintTop, 0.4 * backdrop.shift)) }
            GradientStop { position: 1; color: Qt.tint(TovanaTheme.promptBackdropBottom, TovanaTheme.translucent(TovanaTheme.promptTintBottom, 0.4 * (1 - backdrop.shift))) }
        }
    }

    TvParticleField {
        anchors.fill: parent
    }

    TvContentColumn {
        anchors.fill: parent
        topPadding: TovanaTheme.space10
        bottomPadding: TovanaTheme.space10

        Column {
            id: column
            width: parent.width
            spacing: TovanaTheme.space5

            Item {
                width: parent.width
                height: 36
                Rectangle {
                    objectName: "skipPill"
                    anchors.right: parent.right
                    width: skipText.implicitWidth + 28
                    height: 36
                    radius: TovanaTheme.radius4_5
                    color: TovanaTheme.whiteAt(0.2)
                    Text {
                        id: skipText
                        anchors.centerIn: parent
                        text: controller.text("skip")
                        color: "white"
                        font.family: TovanaTheme.fontFamily("body")
                        font.pixelSize: TovanaTheme.fontSizeMd
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: controller.skipNotifications()
                    }
                }
            }

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 110
                height: 110
                radius: 55
                color: TovanaTheme.whiteAt(0.18)
                TvIcon {
                    anchors.centerIn: parent
                    name: "notifications_active"
                    size: 52
                    width: 52
                    height: 52
                    color: "white"
                    SequentialAnimation on rotation {
                        loops: Animation.Infinite
                        paused: !backdrop.visible || !ActivityMonitor.decorationsRunning
                        NumberAnimation { from: -5.7; to: 5.7; duration: 750; easing.type: Easing.InOutElastic }
                        NumberAnimation { from: 5.7; to: -5.7; duration: 750; easing.type: Easing.InOutElastic }
                    }
                }
            }

            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "Never Miss a Moment"
                color: "white"
                font.family: TovanaTheme.fontFamily("body")
                font.pixelSize: TovanaTheme.fontSize7xl
                font.weight: Font.Bold
                wrapMode: Text.Wrap
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "Get notified when friends message you, new matches appear, and exciting updates happen."
                color: TovanaTheme.whiteAt(0.9)
                font.family: TovanaTheme.fontFamily("body")
                font.pixelSize: TovanaTheme.fontSizeBase
                wrapMode: Text.Wrap
            }

            Repeater {
                model: [
                    { emoji: "💬", title: "New Messages", subtitle: "Know instantly when friends send you a message" },
                    { emoji: "🎉", title: "Match Alerts", subtitle: "Get notified when someone wants to connect with you" },
                    { emoji: "👋", title: "Friend Requests", subtitle: "Never miss a connection opportunity" }
                ]
                Rectangle {
                    required property var modelData
                    width: column.width
                    height: 68
                    radius: TovanaTheme.radius4
                    color: TovanaTheme.whiteAt(0.12)
                    Text {
                        id: emoji
                        anchors.left: parent.left
                        anchors.leftMargin: TovanaTheme.space4
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.emoji
                        font.pixelSize: TovanaTheme.fontSize5xl
                    }
                    Column {
                        anchors.left: emoji.right
                        anchors.leftMargin: TovanaTheme.space3_5
                        anchors.right: parent.right
                        anchors.rightMargin: TovanaTheme.space3
                        anchors.verticalCenter: parent.verticalCenter
                        Text { text: modelData.title; color: "white"; font.family: TovanaTheme.fontFamily("body"); font.pixelSize: TovanaTheme.fontSizeBase; font.weight: Font.DemiBold }
                        Text {
                            width: parent.width
                            text: modelData.subtitle
                            color: TovanaTheme.whiteAt(0.8)
                            font.family: TovanaTheme.fontFamily("body")
                            font.pixelSize: TovanaTheme.fontSizeSm
                            elide: Text.ElideRight
                        }
                    }
                }
            }

            Rectangle {
                objectName: "enableButton"
                width: parent.width
                height: 54
                radius: 27
                color: "white"
                Row {
                    anchors.centerIn: parent
                    spacing: TovanaTheme.space2
                    visible: !controller.isLoading
                    TvIcon { name: "notifications_active"; size: 20; width: 20; height: 20; color: TovanaTheme.brand; anchors.verticalCenter: parent.verticalCenter }
                    Text { text: "Enable Notifications"; color: TovanaTheme.brand; font.family: TovanaTheme.fontFamily("body"); font.pixelSize: TovanaTheme.fontSizeLg; font.weight: Font.DemiBold }
                }
                TvSpinner { anchors.centerIn: parent; visible: controller.isLoading }
                MouseArea {
                    anchors.fill: parent
                    enabled: !controller.isLoading
                    cursorShape: Qt.PointingHandCursor
                    onClicked: controller.enableNotifications()
                }
            }

            Text {
                objectName: "maybeLater"
                anchors.horizontalCenter: parent.horizontalCenter
                text: controller.text("maybe_later")
                color: "white"
                font.family: TovanaTheme.fontFamily("body")
                font.pixelSize: TovanaTheme.fontSizeBase
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -8
                    cursorShape: Qt.PointingHandCursor
                    onClicked: controller.skipNotifications()
                }
            }
        }
    }

    Rectangle {
        objectName: "previewNotification"
        anchors.horizontalCenter: parent.horizontalCenter
        y: controller.showPreview ? 60 : 40
        opacity: controller.showPreview ? 1 : 0
        Behavior on y { NumberAnimation { duration: 500; easing.type: Easing.OutBack } }
        Behavior on opacity { NumberAnimation { duration: 500 } }
        width: Math.min(parent.width - 32, 420)
        height: 72
        radius: TovanaTheme.radius4
        color: "white"
        Rectangle {
            id: appIcon
            anchors.left: parent.left
            anchors.leftMargin: TovanaTheme.space3
            anchors.verticalCenter: parent.verticalCenter
            width: 40
            height: 40
            radius: TovanaTheme.radius2_5
            color: TovanaTheme.brand
            TovanaLogoWidget { anchors.centerIn: parent; size: 28 }
        }
        Column {
            anchors.left: appIcon.right
            anchors.leftMargin: TovanaTheme.space2_5
            anchors.right: nowColumn.left
            anchors.rightMargin: TovanaTheme.space2
            anchors.verticalCenter: parent.verticalCenter
            Row {
                spacing: TovanaTheme.space1_5
                Text { text: "Tovana"; font.family: TovanaTheme.fontFamily("body"); font.pixelSize: TovanaTheme.fontSizeSm; font.weight: Font.DemiBold; color: TovanaTheme.promptSampleTitle }
                Rectangle {
                    width: 30; height: 16; radius: TovanaTheme.radius1; color: TovanaTheme.brand
                    Text { anchors.centerIn: parent; text: "NEW"; color: "white"; font.pixelSize: TovanaTheme.fontSize3xs; font.bold: true }
                }
            }
            Text {
                width: parent.width
                text: "🎉 You have a new match! Maya wants to connect with you."
                font.family: TovanaTheme.fontFamily("body")
                font.pixelSize: TovanaTheme.fontSizeXs
                color: TovanaTheme.promptSampleText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }
        Column {
            id: nowColumn
            anchors.right: parent.right
            anchors.rightMargin: TovanaTheme.space3
            anchors.verticalCenter: parent.verticalCenter
            spacing: TovanaTheme.space1_5
            Text { text: "now"; font.pixelSize: TovanaTheme.fontSize2xs; color: TovanaTheme.slate }
            Rectangle { anchors.horizontalCenter: parent.horizontalCenter; width: 8; height: 8; radius: TovanaTheme.radius1; color: TovanaTheme.brand }
        }
    }

    BaseDialog {
        id: deniedDialog
        objectName: "deniedDialog"
        closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
        title: controller.text("notification_permission_denied")
        message: controller.text("notification_permission_denied_message")
        actions: [
            DialogAction {
                label: controller.text("ok")
                isPrimary: true
                onPressed: {
                    deniedDialog.close()
                    controller.acknowledgeDenied()
                }
            }
        ]
    }
}
