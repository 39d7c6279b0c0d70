import QtQuick
import QtQuick.Layouts
import Tovana.Design

// Every component on one page, for a reviewer's eye in both palettes.
Rectangle {
    width: 1100
    height: 860
    color: TovanaTheme.scaffoldBg

    TvRadialGlow { anchors.fill: parent }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 24

        ColumnLayout {
            Layout.preferredWidth: 320
            Layout.alignment: Qt.AlignTop
            spacing: 12
            TvText { role: "displayHeading"; text: "Display heading"; color: TovanaTheme.textPrimary }
            TvText { role: "pageHeading"; text: "Page heading"; color: TovanaTheme.textPrimary }
            TvText { role: "body"; text: "Body text in Poppins"; color: TovanaTheme.textPrimary }
            TvText { role: "body"; secondary: true; text: "Secondary body text" }
            TvButton { label: "Primary" }
            TvButton { label: "Primary disabled"; enabled: false }
            TvButton { label: "Loading"; isLoading: true }
            TvButton { label: "Outline"; variant: TvButton.Outline; size: TvButton.Small }
            TvButton { label: "Ghost"; variant: TvButton.Ghost }
            TvButton { label: "Danger"; variant: TvButton.Danger; size: TvButton.Large }
        }
        ColumnLayout {
            Layout.preferredWidth: 340
            Layout.alignment: Qt.AlignTop
            spacing: 12
            TvSectionCard {
                Layout.fillWidth: true
                ColumnLayout {
                    width: parent.width
                    spacing: 0
                    TvListItem { icon: "info_circle"; title: "Notifications"; subtitle: "Messages, matches and calls" }
                    TvListDivider {}
                    TvSwitchListItem { icon: "eye"; title: "Show online status"; subtitle: "Friends can see you"; value: true }
                    TvListDivider {}
                    TvSwitchListItem { icon: "warning"; title: "Sounds"; subtitle: "Play a sound on new messages" }
                }
            }
            TvCard { Layout.fillWidth: true; TvText { text: "A card keeps its light fill at night" } }
            TovanaLogoWidget { size: 96; animate: false; Layout.alignment: Qt.AlignHCenter }
            TvGlassCard {
                Layout.fillWidth: true
                Layout.preferredHeight: 80
                padding: 16
                TvText { text: "Glass card"; color: TovanaTheme.textPrimary }
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 12
            MyAppBarChatWithOption { title: "Reply pace"; Layout.fillWidth: true }
            AppButton { label: "Sign in"; isFullWidth: true }
            RowLayout {
                AppButton { label: "Small"; size: ButtonSize.Small }
                AppButton { label: "Loading"; isLoading: true }
                AppButton { label: "Disabled"; isDisabled: true; disabledForegroundColor: "white" }
                AppTextButton { label: "Forgot password?" }
                AppIconButton { icon: "more_vert" }
            }
            AppTextField { Layout.fillWidth: true; labelText: "Email"; hintText: "you@example.com"; helperText: "We never share it" }
            AppTextField { Layout.fillWidth: true; labelText: "Name"; text: "Ada"; errorText: "That name is taken" }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: pw.implicitHeight + 24
                color: TovanaTheme.brand
                radius: 16
                AppPasswordField { id: pw; anchors.fill: parent; anchors.margins: 12; hintText: "Password"; text: "secret" }
            }
            AppCard { padding: 16; Layout.fillWidth: true; TvText { text: "An app card" } }
            AppStatusCard { Layout.fillWidth: true; TvText { text: "Incorrect email or password"; color: TovanaTheme.danger } }
        }
    }
}
