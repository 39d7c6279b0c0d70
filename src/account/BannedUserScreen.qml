import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovana.Design
import Tovana.Foundation
import Tovana.Account

// What a suspended person sees in place of the home container's tabs: the
// kind of suspension, the time left of a temporary one, how to appeal, and
// the two ways on (check again, sign out), which the container carries out.
Rectangle {
    id: root

    // The ban record in its JSON form.
    property var banStatus: ({})
    readonly property alias controller: controller

    signal checkAgain()
    signal signOut()

    color: TovanaTheme.ink

    BannedUserController {
        id: controller
        services: AppServices
        banStatus: root.banStatus
    }

    TvContentColumn {
        anchors.fill: parent
        topPadding: TovanaTheme.space10
        bottomPadding: TovanaTheme.space10

        ColumnLayout {
            width: parent.width
            spacing: TovanaTheme.space4

            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                width: 96
                height: 96
                radius: 48
                color: TovanaTheme.translucent(TovanaTheme.danger, 0.2)
                TvIcon {
                    anchors.centerIn: parent
                    name: "error_circle"
                    size: 48
                    color: TovanaTheme.danger
                }
            }

            TvText {
                objectName: "banTitle"
                Layout.fillWidth: true
                text: controller.title
                role: "displayHeading"
                color: TovanaTheme.white
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }

            TvText {
                objectName: "banMessage"
                Layout.fillWidth: true
                text: controller.message
                role: "bodyLarge"
                color: TovanaTheme.whiteAt(0.8)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }

            Rectangle {
                objectName: "timeRemainingBox"
                visible: controller.timeRemainingText !== ""
                Layout.fillWidth: true
                implicitHeight: timeRow.implicitHeight + TovanaTheme.space6
                radius: TovanaTheme.radius3
                color: TovanaTheme.translucent(TovanaTheme.warning, 0.15)
                RowLayout {
                    id: timeRow
                    anchors.centerIn: parent
                    spacing: TovanaTheme.space2
                    TvIcon { name: "schedule"; size: 20; color: TovanaTheme.warning }
                    TvText {
                        objectName: "timeRemaining"
                        text: controller.timeRemainingText
                        role: "listTitle"
                        color: TovanaTheme.warning
                    }
                }
            }

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: reason.implicitHeight + TovanaTheme.space8
                radius: TovanaTheme.radius3
                color: TovanaTheme.whiteAt(0.08)
                ColumnLayout {
                    id: reason
                    anchors.fill: parent
                    anchors.margins: TovanaTheme.space4
                    spacing: TovanaTheme.space2
                    RowLayout {
                        spacing: TovanaTheme.space2
                        TvIcon { name: "info_circle"; size: 20; color: TovanaTheme.whiteAt(0.8) }
                        TvText { text: "Why was I suspended?"; role: "listTitle"; color: TovanaTheme.white }
                    }
                    TvText {
                        Layout.fillWidth: true
                        text: "Your account was suspended for violating our community guidelines. This may include inappropriate content, harassment, or other prohibited behavior."
                        role: "bodySmall"
                        color: TovanaTheme.whiteAt(0.8)
                        wrapMode: Text.Wrap
                    }
                }
            }

            Item { Layout.preferredHeight: TovanaTheme.space4 }

            TvButton {
                objectName: "appealButton"
                visible: controller.showsAppeal
                Layout.fillWidth: true
                label: "Appeal Suspension"
                onPressed: appealDialog.show()
            }
            TvButton {
                objectName: "checkAgainButton"
                visible: controller.showsCheckAgain
                Layout.fillWidth: true
                variant: TvButton.Outline
                label: "Check Again"
                onPressed: root.checkAgain()
            }
            AppTextButton {
                objectName: "signOutButton"
                Layout.alignment: Qt.AlignHCenter
                label: "Sign Out"
                color: TovanaTheme.whiteAt(0.7)
                onPressed: root.signOut()
            }
        }
    }

    BaseDialog {
        id: appealDialog
        objectName: "appealDialog"
        dismissible: true
        title: "Appeal Suspension"
        message: "To appeal your suspension, please contact our support team:"
        content: Component {
            ColumnLayout {
                spacing: TovanaTheme.space3
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: mailRow.implicitHeight + TovanaTheme.space6
                    radius: TovanaTheme.radius2
                    color: TovanaTheme.softSurface
                    RowLayout {
                        id: mailRow
                        anchors.fill: parent
                        anchors.margins: TovanaTheme.space3
                        spacing: TovanaTheme.space2
                        TvIcon { name: "support_agent"; size: 20; color: TovanaTheme.brand }
                        TextEdit {
                            objectName: "supportAddress"
                            Layout.fillWidth: true
                            readOnly: true
                            selectByMouse: true
                            text: controller.supportEmail
                            // The dialog is white by day and at night.
                            color: TovanaTheme.ink
                            font.pixelSize: TovanaTheme.fontSizeMd
                        }
                    }
                }
                TvText {
                    Layout.fillWidth: true
                    text: "Please include your account email and a brief explanation of why you believe the suspension should be reviewed."
                    role: "caption"
                    color: TovanaTheme.dialogBody
                    wrapMode: Text.Wrap
                }
            }
        }
        actions: [
            DialogAction {
                label: "Close"
                isPrimary: true
                onPressed: appealDialog.done("close")
            }
        ]
    }
}
