import QtQuick
import QtQuick.Layouts
import Tovana.Foundation
import Tovana.Design
import Tovana.Shell
import Tovana.Account

// The person's own profile editor. There is no save button: each change of
// a name or the bio is saved 1500 ms after the last one, and the line at the
// bottom tells how the last save went.
Item {
    id: root

    readonly property alias controller: controller

    implicitWidth: 800
    implicitHeight: 600

    ProfileEditController {
        id: controller
        services: AppServices
        onMessage: function(text, kind) {
            if (kind === ProfileEditController.Success)
                TvSnackBar.success(text)
            else if (kind === ProfileEditController.Warning)
                TvSnackBar.warning(text)
            else
                TvSnackBar.error(text)
        }
        onBioOptionsReady: function(options) { sheets.showOptions(options, controller.bio) }
        onNotEnoughData: function(text) { sheets.showNotEnoughData(text) }
        onFieldsChanged: root.syncFields()
    }

    function syncFields() {
        if (firstNameField.text !== controller.firstName)
            firstNameField.text = controller.firstName
        if (lastNameField.text !== controller.lastName)
            lastNameField.text = controller.lastName
        if (bioField.text !== controller.bio)
            bioField.text = controller.bio
    }

    Component.onCompleted: controller.start()
    // A change still waiting for its pause is saved as the editor closes.
    Component.onDestruction: controller.close()

    Rectangle {
        anchors.fill: parent
        color: TovanaTheme.scaffoldBg
    }
    TvRadialGlow { anchors.fill: parent }
    Rectangle {
        anchors.fill: parent
        color: TovanaTheme.readabilityScrim
    }

    TvSpinner {
        anchors.centerIn: parent
        visible: controller.isLoading
        color: TovanaTheme.brand
    }

    Item {
        id: header
        visible: !controller.isLoading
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
            onPressed: AppNavigator.pop()
        }
        TvText {
            anchors.centerIn: parent
            text: "Edit Profile"
            role: "barTitle"
            color: TovanaTheme.textPrimary
        }
    }

    TvContentColumn {
        visible: !controller.isLoading
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        centerVertically: false
        bottomPadding: TovanaTheme.space6
        opacity: controller.isLoading ? 0 : 1
        Behavior on opacity { NumberAnimation { duration: 400; easing.type: Easing.OutCubic } }

        ColumnLayout {
            width: parent.width
            spacing: TovanaTheme.space4

            ProfileAvatarSection {
                Layout.fillWidth: true
                controller: controller
            }

            // Completeness.
            TvGlassCard {
                objectName: "completenessCard"
                Layout.fillWidth: true
                implicitHeight: completenessRow.implicitHeight + TovanaTheme.space4 * 2
                RowLayout {
                    id: completenessRow
                    anchors.fill: parent
                    anchors.margins: TovanaTheme.space4
                    spacing: TovanaTheme.space4
                    Item {
                        Layout.preferredWidth: 48
                        Layout.preferredHeight: 48
                        Rectangle {
                            anchors.fill: parent
                            radius: 24
                            color: "transparent"
                            border.width: 4
                            border.color: TovanaTheme.faintFill
                        }
                        TvText {
                            anchors.centerIn: parent
                            text: controller.completenessPercent + "%"
                            role: "caption"
                            color: controller.completenessPercent === 100 ? TovanaTheme.successText : TovanaTheme.brandText
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: TovanaTheme.space0_5
                        TvText {
                            objectName: "completenessTitle"
                            text: controller.completenessPercent === 100 ? "Profile Complete!" : "Complete Your Profile"
                            role: "listTitle"
                            color: controller.completenessPercent === 100 ? TovanaTheme.successText : TovanaTheme.textPrimary
                        }
                        TvText {
                            objectName: "completenessLine"
                            Layout.fillWidth: true
                            text: controller.completenessPercent === 100 ? "Your profile is ready to go"
                                                                         : controller.completenessPercent + "% complete - Add more details"
                            role: "bodySmall"
                            color: TovanaTheme.textSecondary
                            wrapMode: Text.Wrap
                        }
                        Rectangle {
                            Layout.fillWidth: true
                            Layout.preferredHeight: 4
                            radius: 2
                            color: TovanaTheme.faintFill
                            Rectangle {
                                width: parent.width * controller.completenessPercent / 100
                                height: parent.height
                                radius: 2
                                color: controller.completenessPercent === 100 ? TovanaTheme.success : TovanaTheme.brand
                                Behavior on width { NumberAnimation { duration: 250 } }
                            }
                        }
                    }
                }
            }

            // Email, username and names.
            TvGlassCard {
                objectName: "formCard"
                Layout.fillWidth: true
                implicitHeight: formColumn.implicitHeight + TovanaTheme.space4 * 2
                ColumnLayout {
                    id: formColumn
                    anchors.fill: parent
                    anchors.margins: TovanaTheme.space4
                    spacing: TovanaTheme.space2

                    TvText { visible: controller.email.length > 0; text: "Email"; role: "label"; color: TovanaTheme.textSecondary }
                    Rectangle {
                        visible: controller.email.length > 0
                        Layout.fillWidth: true
                        Layout.preferredHeight: 48
                        radius: TovanaTheme.radius3
                        color: TovanaTheme.faintFill
                        RowLayout {
                            anchors.fill: parent
                            anchors.leftMargin: TovanaTheme.space3
                            anchors.rightMargin: TovanaTheme.space3
                            spacing: TovanaTheme.space2
                            TvText { text: "@"; role: "body"; color: TovanaTheme.textTertiary }
                            TvText {
                                Layout.fillWidth: true
                                text: controller.email
                                textFormat: Text.PlainText
                                role: "body"
                                color: TovanaTheme.textSecondary
                                elide: Text.ElideRight
                            }
                            LockBadge { text: "Locked" }
                        }
                    }

                    TvText { text: "Username"; role: "label"; color: TovanaTheme.textSecondary; Layout.topMargin: TovanaTheme.space2 }
                    Rectangle {
                        id: usernameRow
                        objectName: "usernameRow"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 48
                        radius: TovanaTheme.radius3
                        color: TovanaTheme.faintFill
                        RowLayout {
                            anchors.fill: parent
                            anchors.leftMargin: TovanaTheme.space3
                            anchors.rightMargin: TovanaTheme.space3
                            spacing: TovanaTheme.space2
                            TvText {
                                objectName: "usernameText"
                                Layout.fillWidth: true
                                text: controller.username.length > 0 ? "@" + controller.username : "Set username"
                                textFormat: Text.PlainText
                                role: "body"
                                color: controller.username.length > 0 ? TovanaTheme.textPrimary : TovanaTheme.textHint
                                elide: Text.ElideRight
                            }
                            TvIcon {
                                visible: controller.usernameEditable
                                name: "chevron_right"
                                size: 20
                                width: 20
                                height: 20
                                color: TovanaTheme.chevronColor
                            }
                            LockBadge {
                                objectName: "usernameLock"
                                visible: !controller.usernameEditable
                                text: controller.daysUntilUsernameEditable + "d"
                            }
                        }
                        MouseArea {
                            anchors.fill: parent
                            enabled: controller.usernameEditable
                            cursorShape: Qt.PointingHandCursor
                            onClicked: controller.openUsernameChange()
                        }
                        TvButtonFeedback {
                            visible: controller.usernameEditable
                            radius: TovanaTheme.radius3
                            veilColor: TovanaTheme.alpha(TovanaTheme.ink, 0.04)
                            toolTip: "Change username"
                            onActivated: controller.openUsernameChange()
                        }
                    }
                    TvText {
                        objectName: "usernameLockText"
                        visible: !controller.usernameEditable
                        text: controller.usernameLockText
                        role: "caption"
                        color: TovanaTheme.textTertiary
                    }

                    GridLayout {
                        Layout.fillWidth: true
                        Layout.topMargin: TovanaTheme.space2
                        columns: formColumn.width > 500 ? 2 : 1
                        columnSpacing: TovanaTheme.space3
                        rowSpacing: TovanaTheme.space3
                        AppTextField {
                            id: firstNameField
                            objectName: "firstNameField"
                            Layout.fillWidth: true
                            labelText: "First Name"
                            // The label sits on the card, not in the light field.
                            labelColor: TovanaTheme.textSecondary
                            hintText: "First Name"
                            onTextChanged: controller.setFirstName(text)
                        }
                        AppTextField {
                            id: lastNameField
                            objectName: "lastNameField"
                            Layout.fillWidth: true
                            labelText: "Last Name"
                            // The label sits on the card, not in the light field.
                            labelColor: TovanaTheme.textSecondary
                            hintText: "Last Name"
                            onTextChanged: controller.setLastName(text)
                        }
                    }
                }
            }

            // Bio.
            TvGlassCard {
                objectName: "bioCard"
                Layout.fillWidth: true
                implicitHeight: bioColumn.implicitHeight + TovanaTheme.space4 * 2
                ColumnLayout {
                    id: bioColumn
                    anchors.fill: parent
                    anchors.margins: TovanaTheme.space4
                    spacing: TovanaTheme.space2
                    TvText { text: "Bio"; role: "label"; color: TovanaTheme.textSecondary }
                    TvText { text: "Tell others about yourself"; role: "caption"; color: TovanaTheme.textTertiary }
                    AppTextField {
                        id: bioField
                        objectName: "bioField"
                        Layout.fillWidth: true
                        hintText: "Share something interesting about yourself..."
                        maxLines: 4
                        onTextChanged: {
                            // The limit holds for typing; a generated bio is taken whole.
                            const limit = Math.max(150, controller.bio.length)
                            if (text.length > limit)
                                text = text.substring(0, limit)
                            else
                                controller.setBio(text)
                        }
                    }
                    Rectangle {
                        objectName: "generateBioButton"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 48
                        radius: TovanaTheme.radius3
                        gradient: controller.isGeneratingBio ? null : brandGradient
                        color: TovanaTheme.faintFill
                        Gradient {
                            id: brandGradient
                            orientation: Gradient.Horizontal
                            // From the brand to its deep shade: white reads
                            // on all of it, not on the pink.
                            GradientStop { position: 0; color: TovanaTheme.brand }
                            GradientStop { position: 1; color: TovanaTheme.deepBrand }
                        }
                        Row {
                            anchors.centerIn: parent
                            spacing: TovanaTheme.space2
                            TvSpinner {
                                visible: controller.isGeneratingBio
                                diameter: 16
                                strokeWidth: 2
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            TvIcon {
                                visible: !controller.isGeneratingBio
                                name: "auto_awesome"
                                size: 18
                                width: 18
                                height: 18
                                color: TovanaTheme.white
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            Text {
                                text: controller.isGeneratingBio ? "Writing your bio..." : "Have Tovana write your bio"
                                color: controller.isGeneratingBio ? TovanaTheme.textSecondary : TovanaTheme.white
                                font.pixelSize: TovanaTheme.fontSizeMd
                                font.weight: Font.DemiBold
                                anchors.verticalCenter: parent.verticalCenter
                            }
                        }
                        MouseArea {
                            anchors.fill: parent
                            enabled: !controller.isGeneratingBio
                            cursorShape: Qt.PointingHandCursor
                            onClicked: controller.generateBio()
                        }
                        TvButtonFeedback {
                            visible: !controller.isGeneratingBio
                            radius: TovanaTheme.radius3
                            toolTip: "Have Tovana write your bio"
                            onActivated: controller.generateBio()
                        }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: TovanaTheme.space2
                        TvIcon { name: "info_circle"; size: 14; width: 14; height: 14; color: TovanaTheme.textTertiary }
                        TvText {
                            Layout.fillWidth: true
                            text: "A good bio helps you connect with others"
                            role: "caption"
                            color: TovanaTheme.textTertiary
                            elide: Text.ElideRight
                        }
                        TvText {
                            objectName: "bioCounter"
                            text: controller.bio.length + "/" + 150
                            role: "caption"
                            color: controller.bio.length > 135 ? TovanaTheme.warningText : TovanaTheme.textTertiary
                        }
                    }
                }
            }

            // How the last save went.
            Row {
                objectName: "saveStatus"
                Layout.alignment: Qt.AlignHCenter
                spacing: TovanaTheme.space1_5
                readonly property color tone: controller.saveStatusKind === "saved" ? TovanaTheme.successText
                                            : controller.saveStatusKind === "savedLocally"
                                              || controller.saveStatusKind === "pending" ? TovanaTheme.warningText
                                            : controller.saveStatusKind === "saving" ? TovanaTheme.textSecondary
                                            : TovanaTheme.textTertiary
                TvSpinner {
                    visible: controller.saveStatusKind === "saving"
                    diameter: 14
                    strokeWidth: 2
                    anchors.verticalCenter: parent.verticalCenter
                }
                TvIcon {
                    visible: controller.saveStatusKind !== "saving"
                    name: controller.saveStatusKind === "saved" ? "check_circle_outline"
                        : controller.saveStatusKind === "savedLocally" || controller.saveStatusKind === "pending"
                          ? "warning_outline" : "info_circle"
                    size: 16
                    width: 16
                    height: 16
                    color: parent.tone
                    anchors.verticalCenter: parent.verticalCenter
                }
                TvText {
                    objectName: "saveStatusText"
                    text: controller.saveStatusText
                    role: "bodySmall"
                    color: parent.tone
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }
    }

    component LockBadge: Rectangle {
        id: badge
        property string text
        implicitWidth: badgeRow.implicitWidth + TovanaTheme.space2 * 2
        implicitHeight: 24
        Layout.preferredWidth: implicitWidth
        Layout.preferredHeight: implicitHeight
        radius: TovanaTheme.radius3
        color: TovanaTheme.faintFill
        Row {
            id: badgeRow
            anchors.centerIn: parent
            spacing: TovanaTheme.space1
            TvIcon { name: "privacy_tip_outlined"; size: 12; width: 12; height: 12; color: TovanaTheme.textTertiary; anchors.verticalCenter: parent.verticalCenter }
            TvText { text: badge.text; role: "caption"; color: TovanaTheme.textTertiary; anchors.verticalCenter: parent.verticalCenter }
        }
    }

    BioSheets {
        id: sheets
        onTaken: function(bio) { controller.takeBio(bio) }
    }
}
