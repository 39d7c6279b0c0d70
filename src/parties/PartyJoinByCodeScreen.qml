import QtQuick
import QtQuick.Layouts
import Tovana.Foundation
import Tovana.Design
import Tovana.Parties

// Joining a party by its share code: the party is looked up and shown, and
// only "Join" joins it; the lobby then takes this page's place.
Item {
    id: root

    property string shareCode
    readonly property alias controller: controller

    implicitWidth: 800
    implicitHeight: 600

    PartyJoinByCodeController {
        id: controller
        services: AppServices
        shareCode: root.shareCode
    }

    Rectangle {
        anchors.fill: parent
        color: TovanaTheme.scaffoldBg
    }
    TvRadialGlow { anchors.fill: parent }
    Rectangle {
        anchors.fill: parent
        color: TovanaTheme.readabilityScrim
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
            onPressed: controller.goBack()
        }
        TvText {
            anchors.centerIn: parent
            text: "Join a Party"
            role: "barTitle"
            color: TovanaTheme.textPrimary
        }
    }

    TvContentColumn {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        maxWidth: TovanaTheme.formColumnWidth

        // One of three bodies shows; the layout leaves out the hidden ones.
        ColumnLayout {
            width: parent.width

            // Looking the party up, or joining it.
            ColumnLayout {
                objectName: "progress"
                Layout.fillWidth: true
                visible: controller.stage === PartyJoinByCodeController.LookingUp
                         || controller.stage === PartyJoinByCodeController.Joining
                spacing: TovanaTheme.space4
                TvSpinner {
                    Layout.alignment: Qt.AlignHCenter
                    diameter: 36
                    strokeWidth: 3
                    color: TovanaTheme.brand
                }
                TvText {
                    objectName: "progressText"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: controller.progressText
                    role: "bodyLarge"
                    color: TovanaTheme.textPrimary
                }
            }

            // The party as the backend has it; nothing is joined yet.
            TvGlassCard {
                objectName: "partyCard"
                Layout.fillWidth: true
                visible: controller.stage === PartyJoinByCodeController.Preview
                padding: TovanaTheme.space5
                borderRadius: TovanaTheme.radius5

                ColumnLayout {
                    width: parent.width
                    spacing: TovanaTheme.space3

                    TvText {
                        Layout.alignment: Qt.AlignHCenter
                        text: controller.intentEmoji
                        font.pixelSize: TovanaTheme.fontSize5xl
                        lineHeightMode: Text.ProportionalHeight
                        lineHeight: 1.0
                    }
                    TvText {
                        objectName: "intentTitle"
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: controller.intentTitle + " party"
                        role: "displayHeading"
                        color: TovanaTheme.textPrimary
                    }
                    TvText {
                        objectName: "leaderText"
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        visible: controller.leaderName.length > 0
                        text: "Led by " + controller.leaderName
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        role: "bodyLarge"
                        color: TovanaTheme.textSecondary
                    }
                    TvText {
                        Layout.topMargin: TovanaTheme.space2
                        text: "Members " + controller.memberCountText
                        role: "label"
                        color: TovanaTheme.textSecondary
                    }
                    Repeater {
                        model: controller.memberNames
                        delegate: TvText {
                            required property string modelData
                            objectName: "memberName"
                            Layout.fillWidth: true
                            text: modelData
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            role: "body"
                            color: TovanaTheme.textPrimary
                        }
                    }
                    TvText {
                        Layout.topMargin: TovanaTheme.space2
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        text: "You join only when you tap Join."
                        role: "caption"
                        color: TovanaTheme.textSecondary
                    }
                    TvButton {
                        objectName: "joinButton"
                        Layout.fillWidth: true
                        Layout.topMargin: TovanaTheme.space2
                        label: "Join"
                        onPressed: controller.join()
                    }
                    TvButton {
                        objectName: "notNowButton"
                        Layout.fillWidth: true
                        variant: TvButton.Ghost
                        label: "Not now"
                        onPressed: controller.goBack()
                    }
                }
            }

            // Why it did not work, and the way back.
            ColumnLayout {
                objectName: "errorState"
                Layout.fillWidth: true
                visible: controller.stage === PartyJoinByCodeController.Error
                spacing: TovanaTheme.space4
                TvIcon {
                    Layout.alignment: Qt.AlignHCenter
                    name: "error_outline"
                    size: 56
                    width: 56
                    height: 56
                    color: TovanaTheme.danger
                }
                TvText {
                    objectName: "errorText"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: controller.errorMessage
                    role: "bodyLarge"
                    color: TovanaTheme.textPrimary
                }
                TvButton {
                    objectName: "goBackButton"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: 200
                    label: "Go Back"
                    onPressed: controller.goBack()
                }
            }
        }
    }
}
