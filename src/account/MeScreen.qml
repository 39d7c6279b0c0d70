import QtQuick
import QtQuick.Layouts
import Tovana.Foundation
import Tovana.Design
import Tovana.Account

// The person's own page in the home container: the hero card with photo,
// name and two counters, the activity and settings cards, and sign-out.
Item {
    id: root

    readonly property alias controller: controller

    implicitWidth: 800
    implicitHeight: 600

    // The page's back arrow: the home container returns to the tab before.
    signal back()

    MeScreenController {
        id: controller
        services: AppServices
    }

    Component.onCompleted: controller.start()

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
            onPressed: root.back()
        }
        TvText {
            anchors.centerIn: parent
            text: "Profile"
            role: "barTitle"
            color: TovanaTheme.textPrimary
        }
    }

    TvSpinner {
        anchors.centerIn: parent
        visible: controller.loading
    }

    TvContentColumn {
        id: scroller
        visible: !controller.loading
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        centerVertically: false
        maxWidth: TovanaTheme.formColumnWidth

        ColumnLayout {
            width: parent.width
            spacing: TovanaTheme.space4

            // Hero card: photo, name, Edit, and the two counters.
            Rectangle {
                id: hero
                objectName: "heroCard"
                Layout.fillWidth: true
                Layout.preferredHeight: Math.max(340, Math.min(480, root.height * 0.55))
                radius: TovanaTheme.radius6
                clip: true
                gradient: Gradient {
                    GradientStop { position: 0; color: TovanaTheme.brand }
                    GradientStop { position: 1; color: TovanaTheme.deepBrand }
                }

                TvIcon {
                    anchors.centerIn: parent
                    anchors.verticalCenterOffset: -40
                    visible: !photo.ready
                    name: "person_outline"
                    size: 120
                    width: 120
                    height: 120
                    color: TovanaTheme.whiteAt(0.7)
                }
                // The photo covers the card; it and the shade over it keep to
                // the card's rounded corners (the card's clip is square).
                TvRoundImage {
                    id: photo
                    objectName: "heroPhoto"
                    anchors.fill: parent
                    radius: hero.radius
                    source: controller.photoSource
                    visible: ready
                }
                Rectangle {
                    objectName: "heroShade"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    height: parent.height * 0.55
                    radius: hero.radius
                    gradient: Gradient {
                        GradientStop { position: 0; color: TovanaTheme.blackAt(0) }
                        GradientStop { position: 1; color: TovanaTheme.blackAt(0.75) }
                    }
                }

                ColumnLayout {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: TovanaTheme.space5
                    spacing: TovanaTheme.space3

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: TovanaTheme.space3
                        Text {
                            objectName: "displayName"
                            Layout.fillWidth: true
                            text: controller.displayName
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: TovanaTheme.white
                            font.pixelSize: TovanaTheme.fontSize3xl
                            font.weight: Font.Bold
                        }
                        Rectangle {
                            objectName: "editChip"
                            Layout.preferredHeight: 36
                            Layout.preferredWidth: editRow.implicitWidth + TovanaTheme.space4 * 2
                            radius: TovanaTheme.radius4_5
                            color: TovanaTheme.whiteAt(0.2)
                            border.color: TovanaTheme.whiteAt(0.35)
                            Row {
                                id: editRow
                                anchors.centerIn: parent
                                spacing: TovanaTheme.space1_5
                                TvIcon { name: "edit_square"; size: 16; width: 16; height: 16; color: TovanaTheme.white; anchors.verticalCenter: parent.verticalCenter }
                                Text {
                                    text: "Edit"
                                    color: TovanaTheme.white
                                    font.pixelSize: TovanaTheme.fontSizeMd
                                    font.weight: Font.DemiBold
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                            }
                            MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: controller.editProfile() }
                            TvButtonFeedback { toolTip: "Edit profile"; onActivated: controller.editProfile() }
                        }
                    }

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: TovanaTheme.space3
                        Repeater {
                            // The counts are read inside each pill, so a count
                            // that changes keeps the pill (and the keyboard
                            // focus on it) rather than building both anew.
                            model: [
                                { icon: "videocam", name: "introsPill" },
                                { icon: "person_outline", name: "friendsPill" }
                            ]
                            delegate: Rectangle {
                                id: pill
                                required property var modelData
                                required property int index
                                readonly property int count: index === 0 ? controller.intros : controller.friends
                                readonly property string label: index === 0 ? "Intros" : controller.friendsLabel
                                objectName: modelData.name
                                Layout.fillWidth: true
                                Layout.preferredHeight: 56
                                radius: TovanaTheme.radius4
                                color: TovanaTheme.whiteAt(0.16)
                                border.color: TovanaTheme.whiteAt(0.28)
                                function activate() {
                                    if (pill.index === 0)
                                        controller.openIntros()
                                    else
                                        controller.openFriends()
                                }
                                Row {
                                    anchors.centerIn: parent
                                    spacing: TovanaTheme.space2
                                    TvIcon { name: pill.modelData.icon; size: 20; width: 20; height: 20; color: TovanaTheme.white; anchors.verticalCenter: parent.verticalCenter }
                                    Text {
                                        text: pill.count
                                        color: TovanaTheme.white
                                        font.pixelSize: TovanaTheme.fontSizeXl
                                        font.weight: Font.Bold
                                        anchors.verticalCenter: parent.verticalCenter
                                    }
                                    Text {
                                        text: pill.label
                                        color: TovanaTheme.whiteAt(0.9)
                                        font.pixelSize: TovanaTheme.fontSizeMd
                                        anchors.verticalCenter: parent.verticalCenter
                                    }
                                }
                                MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: pill.activate() }
                                TvButtonFeedback { radius: TovanaTheme.radius4; toolTip: pill.label; onActivated: pill.activate() }
                            }
                        }
                    }
                }
            }

            // Activity.
            TvGlassCard {
                objectName: "activityCard"
                Layout.fillWidth: true
                implicitHeight: activityColumn.implicitHeight + TovanaTheme.space2 * 2
                ColumnLayout {
                    id: activityColumn
                    anchors.fill: parent
                    anchors.topMargin: TovanaTheme.space2
                    anchors.bottomMargin: TovanaTheme.space2
                    spacing: 0
                    CardHeading { text: "Activity"; icon: "notifications"; tint: TovanaTheme.brand }
                    ProfileMenuRow {
                        objectName: "friendRequestsRow"
                        Layout.fillWidth: true
                        icon: "person_outline"
                        title: "Friend Requests"
                        subtitle: controller.friendRequestsSubtitle
                        badge: controller.pendingBadge
                        onTap: controller.openFriendRequests()
                    }
                    ProfileMenuRow {
                        Layout.fillWidth: true
                        icon: "auto_awesome"
                        title: "Party Invites"
                        subtitle: "Group video rooms"
                        onTap: controller.openPartyInvites()
                    }
                    ProfileMenuRow {
                        Layout.fillWidth: true
                        icon: "history"
                        title: "Match History"
                        subtitle: "Past connections"
                        onTap: controller.openMatchHistory()
                    }
                }
            }

            // Settings.
            TvGlassCard {
                objectName: "settingsCard"
                Layout.fillWidth: true
                implicitHeight: settingsColumn.implicitHeight + TovanaTheme.space2 * 2
                ColumnLayout {
                    id: settingsColumn
                    anchors.fill: parent
                    anchors.topMargin: TovanaTheme.space2
                    anchors.bottomMargin: TovanaTheme.space2
                    spacing: 0
                    CardHeading { text: "Settings"; icon: "settings"; tint: TovanaTheme.warning }
                    ProfileMenuRow {
                        objectName: "preferencesRow"
                        Layout.fillWidth: true
                        icon: "settings"
                        title: "Preferences"
                        subtitle: "App settings"
                        onTap: controller.openSettings()
                    }
                    ProfileMenuRow {
                        Layout.fillWidth: true
                        icon: "support_agent"
                        title: "Support & Feedback"
                        subtitle: "Get help or share feedback"
                        onTap: controller.openSupport()
                    }
                    ProfileMenuRow {
                        Layout.fillWidth: true
                        icon: "privacy_tip_outlined"
                        title: "Terms & Privacy"
                        subtitle: "Legal information"
                        onTap: controller.openTerms()
                    }
                }
            }

            Rectangle {
                objectName: "signOutButton"
                Layout.fillWidth: true
                Layout.preferredHeight: 56
                radius: TovanaTheme.radius4
                color: TovanaTheme.dangerFill
                opacity: controller.signingOut ? 0.6 : 1
                Row {
                    anchors.centerIn: parent
                    spacing: TovanaTheme.space2
                    TvIcon { name: "arrow_forward_ios"; size: 18; width: 18; height: 18; color: TovanaTheme.white; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        text: "Sign Out"
                        color: TovanaTheme.white
                        font.pixelSize: TovanaTheme.fontSizeLg
                        font.weight: Font.DemiBold
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: signOutDialog.show() }
                TvButtonFeedback { radius: TovanaTheme.radius4; toolTip: "Sign out"; onActivated: signOutDialog.show() }
            }

            Item { Layout.preferredHeight: TovanaTheme.space6 }
        }
    }

    component CardHeading: RowLayout {
        id: heading
        property string text
        property string icon
        property color tint
        Layout.fillWidth: true
        Layout.leftMargin: TovanaTheme.space4
        Layout.rightMargin: TovanaTheme.space4
        Layout.topMargin: TovanaTheme.space2
        Layout.bottomMargin: TovanaTheme.space2
        spacing: TovanaTheme.space2_5
        Rectangle {
            Layout.preferredWidth: 28
            Layout.preferredHeight: 28
            radius: TovanaTheme.radius2
            color: TovanaTheme.alpha(heading.tint, 0.15)
            TvIcon { anchors.centerIn: parent; name: heading.icon; size: 16; width: 16; height: 16; color: heading.tint }
        }
        TvText {
            text: heading.text
            role: "sectionHeading"
            color: TovanaTheme.textPrimary
            Layout.fillWidth: true
        }
    }

    BaseDialog {
        id: signOutDialog
        objectName: "signOutDialog"
        dismissible: true
        title: "Sign Out"
        message: "Are you sure you want to sign out?"
        actions: [
            DialogAction {
                label: "Cancel"
                onPressed: signOutDialog.done(false)
            },
            DialogAction {
                label: "Sign Out"
                isDestructive: true
                isPrimary: true
                onPressed: signOutDialog.done(true)
            }
        ]
        onFinished: function(result) {
            if (result === true)
                controller.signOut()
        }
    }
}
