import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovana.Design
import Tovana.Shell

// Notification settings: the main switch and, while it is on, three kinds.
TvScaffoldSheet {
    id: root

    readonly property alias controller: controller

    title: "Notification Settings"
    isLoading: controller.isLoading

    NotificationSettingsController { id: controller }

    Component.onCompleted: controller.start()

    Flickable {
        anchors.fill: parent
        contentHeight: content.implicitHeight + 40
        clip: true

        ColumnLayout {
            id: content
            width: Math.min(parent.width - 32, 640)
            x: (parent.width - width) / 2
            y: 20
            spacing: TovanaTheme.space4

            TvSectionCard {
                Layout.fillWidth: true
                contentItem: TvSwitchListItem {
                    objectName: "mainSwitch"
                    icon: controller.notificationsEnabled ? "notifications" : "notifications_off"
                    title: "Enable Notifications"
                    subtitle: controller.notificationsEnabled ? "Receive helpful reminders and updates"
                                                              : "Turn on to receive notifications"
                    value: controller.notificationsEnabled
                    onChanged: function(newValue) { controller.toggleNotifications(newValue) }
                }
            }

            TvText {
                visible: controller.notificationsEnabled
                text: "Notification Types"
                role: "sectionHeading"
                color: TovanaTheme.textPrimary
            }

            TvSectionCard {
                visible: controller.notificationsEnabled
                Layout.fillWidth: true
                contentItem: ColumnLayout {
                    spacing: 0
                    TvSwitchListItem {
                        objectName: "sessionRemindersSwitch"
                        icon: "schedule"
                        title: "Session Reminders"
                        subtitle: "Gentle reminders to check in with yourself"
                        value: controller.sessionReminders
                        onChanged: function(v) { controller.updatePreference("notification_session_reminders", v) }
                    }
                    TvListDivider { Layout.fillWidth: true }
                    TvSwitchListItem {
                        icon: "insights"
                        title: "Weekly Insights"
                        subtitle: "Summary of your progress and insights"
                        value: controller.weeklyInsights
                        onChanged: function(v) { controller.updatePreference("notification_weekly_insights", v) }
                    }
                    TvListDivider { Layout.fillWidth: true }
                    TvSwitchListItem {
                        icon: "announcement"
                        title: "Important Updates"
                        subtitle: "New features and important announcements"
                        value: controller.importantUpdates
                        onChanged: function(v) { controller.updatePreference("notification_important_updates", v) }
                    }
                }
            }

            TvCard {
                objectName: "whyCard"
                visible: !controller.notificationsEnabled
                Layout.fillWidth: true
                contentItem: ColumnLayout {
                    spacing: TovanaTheme.space2_5
                    TvText {
                        text: "Why enable notifications?"
                        role: "listTitle"
                        // The card stays white at night.
                        color: TovanaTheme.ink
                    }
                    Repeater {
                        model: ["Gentle reminders to check in with yourself", "Weekly insights about your progress",
                                "Important updates about new features"]
                        RowLayout {
                            required property string modelData
                            spacing: TovanaTheme.space2_5
                            Rectangle { width: 6; height: 6; radius: 3; color: TovanaTheme.brand }
                            TvText { text: modelData; role: "body"; color: TovanaTheme.slate; Layout.fillWidth: true; wrapMode: Text.Wrap }
                        }
                    }
                    TvText {
                        Layout.fillWidth: true
                        text: "We respect your privacy and only send helpful, relevant notifications."
                        role: "bodySmall"
                        color: TovanaTheme.slate
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
    }
}
