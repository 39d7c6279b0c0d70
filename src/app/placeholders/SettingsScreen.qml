import QtQuick
import Tovana.Frame

PlaceholderPage {
    title: "Settings"

    TvButton {
        objectName: "notificationsEntry"
        label: "Notifications"
        onPressed: AppNavigator.push("NotificationSettingsScreen")
    }
}
