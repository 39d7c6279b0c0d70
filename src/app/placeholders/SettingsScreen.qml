import QtQuick
import Tovana.Design
import Tovana.Shell

PlaceholderPage {
    title: "Settings"

    TvButton {
        objectName: "notificationsEntry"
        label: "Notifications"
        onPressed: AppNavigator.push("NotificationSettingsScreen")
    }
}
