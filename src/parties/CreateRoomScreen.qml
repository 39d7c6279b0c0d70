import QtQuick
import QtQuick.Layouts
import Tovana.Foundation
import Tovana.Design
import Tovana.Parties

// Creating a community group: the name form, then the group's invite code
// and link to copy or share.
Item {
    id: root

    readonly property alias controller: controller

    implicitWidth: 800
    implicitHeight: 600

    CreateRoomController {
        id: controller
        services: AppServices
        onMessage: text => TvSnackBar.error(text)
        onConfirmed: text => TvSnackBar.success(text)
    }

    Rectangle {
        anchors.fill: parent
        color: TovanaTheme.scaffoldBg
    }

    Item {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 56
        AppIconButton {
            objectName: "backButton"
            anchors.left: parent.left
            anchors.leftMargin: TovanaTheme.space2
            anchors.verticalCenter: parent.verticalCenter
            icon: "arrow_back"
            color: TovanaTheme.textPrimary
            toolTip: "Back"
            onPressed: controller.close()
        }
        TvText {
            anchors.centerIn: parent
            text: "Create Group"
            role: "barTitle"
            color: TovanaTheme.textPrimary
        }
    }

    TvContentColumn {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
        anchors.bottom: parent.bottom

        // The form, until the group exists.
        ColumnLayout {
            objectName: "form"
            width: parent.width
            visible: !controller.isCreated
            spacing: TovanaTheme.space3

            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                width: 72
                height: 72
                radius: 36
                color: TovanaTheme.brandPanelFill
                TvText {
                    anchors.centerIn: parent
                    text: "+"
                    font.pixelSize: TovanaTheme.fontSize4xl
                    color: TovanaTheme.brand
                }
            }
            TvText {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: "Start Your Community"
                role: "displayHeading"
                color: TovanaTheme.textPrimary
            }
            TvText {
                objectName: "publicLine"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: "Your group is public: anyone can find it by searching its name"
                role: "body"
                color: TovanaTheme.textSecondary
            }
            TvText {
                Layout.topMargin: TovanaTheme.space3
                text: "GROUP NAME"
                role: "label"
                color: TovanaTheme.textSecondary
            }
            AppTextField {
                id: nameField
                objectName: "nameField"
                Layout.fillWidth: true
                hintText: "e.g., Grace Church, Bible Study Group"
                keyboardType: Qt.ImhNoPredictiveText
                onFieldSubmitted: controller.create(nameField.text)
            }
            TvButton {
                objectName: "createButton"
                Layout.fillWidth: true
                Layout.topMargin: TovanaTheme.space2
                label: "Create Group"
                isLoading: controller.isCreating
                onPressed: controller.create(nameField.text)
            }

            Rectangle {
                objectName: "howItWorksRow"
                Layout.fillWidth: true
                Layout.topMargin: TovanaTheme.space2
                implicitHeight: 44
                radius: TovanaTheme.radius3
                color: TovanaTheme.faintFill
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: TovanaTheme.space3
                    anchors.rightMargin: TovanaTheme.space3
                    TvIcon {
                        name: "info_circle"
                        size: 20
                        width: 20
                        height: 20
                        color: TovanaTheme.textSecondary
                    }
                    TvText {
                        Layout.fillWidth: true
                        text: "How it works"
                        role: "body"
                        color: TovanaTheme.textPrimary
                    }
                    TvIcon {
                        name: "chevron_right"
                        size: 20
                        width: 20
                        height: 20
                        rotation: controller.howItWorksOpen ? 90 : 0
                        color: TovanaTheme.textSecondary
                        Behavior on rotation { NumberAnimation { duration: 200 } }
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: controller.toggleHowItWorks()
                }
                TvButtonFeedback {
                    radius: TovanaTheme.radius3
                    toolTip: "How it works"
                    onActivated: controller.toggleHowItWorks()
                }
            }

            ColumnLayout {
                objectName: "howItWorks"
                Layout.fillWidth: true
                visible: controller.howItWorksOpen
                spacing: TovanaTheme.space2
                Repeater {
                    model: ["Members match only with other members in your group",
                        "One-on-one video conversations within your community",
                        "Free unlimited session extensions for group members"]
                    delegate: TvText {
                        required property string modelData
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        text: "• " + modelData
                        role: "body"
                        color: TovanaTheme.textPrimary
                    }
                }
                AppTextButton {
                    objectName: "setupLink"
                    label: controller.setupLinkText
                    color: TovanaTheme.brand
                    onPressed: controller.openSetupPage()
                }
            }
        }

        // The group exists: its code and link.
        ColumnLayout {
            objectName: "created"
            width: parent.width
            visible: controller.isCreated
            spacing: TovanaTheme.space3

            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                width: 80
                height: 80
                radius: 40
                color: TovanaTheme.brand
                scale: controller.isCreated ? 1 : 0
                Behavior on scale { NumberAnimation { duration: 600; easing.type: Easing.OutElastic } }
                TvText {
                    anchors.centerIn: parent
                    text: controller.avatarLetter
                    textFormat: Text.PlainText
                    font.pixelSize: TovanaTheme.fontSize4xl
                    color: TovanaTheme.white
                }
            }
            TvText {
                objectName: "createdName"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: controller.groupName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                role: "displayHeading"
                color: TovanaTheme.textPrimary
            }
            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: TovanaTheme.space2
                Rectangle {
                    width: 8
                    height: 8
                    radius: 4
                    color: TovanaTheme.success
                }
                TvText {
                    text: "Group created"
                    role: "body"
                    color: TovanaTheme.textSecondary
                }
            }
            TvCard {
                objectName: "codeBox"
                Layout.fillWidth: true
                Layout.topMargin: TovanaTheme.space2
                ColumnLayout {
                    width: parent.width
                    spacing: TovanaTheme.space2
                    TvText {
                        Layout.alignment: Qt.AlignHCenter
                        text: "INVITE CODE"
                        role: "label"
                        color: TovanaTheme.textSecondary
                    }
                    RowLayout {
                        Layout.alignment: Qt.AlignHCenter
                        spacing: TovanaTheme.space2
                        TvText {
                            objectName: "inviteCode"
                            text: controller.inviteCode
                            textFormat: Text.PlainText
                            font.pixelSize: TovanaTheme.fontSize3xl
                            font.letterSpacing: 4
                            color: TovanaTheme.textPrimary
                        }
                        AppIconButton {
                            objectName: "copyCodeButton"
                            icon: "content_copy"
                            color: TovanaTheme.textPrimary
                            toolTip: "Copy code"
                            onPressed: controller.copyCode()
                        }
                    }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: TovanaTheme.space3
                TvButton {
                    objectName: "copyLinkButton"
                    Layout.fillWidth: true
                    variant: TvButton.Outline
                    label: "Copy Link"
                    onPressed: controller.copyLink()
                }
                TvButton {
                    objectName: "shareButton"
                    Layout.fillWidth: true
                    variant: TvButton.Outline
                    label: "Share"
                    onPressed: controller.share()
                }
            }
            TvButton {
                objectName: "doneButton"
                Layout.fillWidth: true
                Layout.topMargin: TovanaTheme.space4
                label: "Done"
                onPressed: controller.close()
            }
        }
    }
}
