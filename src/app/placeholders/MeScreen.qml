import QtQuick
import Tovana.Design
import Tovana.Shell

PlaceholderPage {
    id: page

    property var backAction
    property bool isFromHome: true

    title: "Profile"
    subtitle: "Your profile, account and settings."

    TvButton {
        label: "Settings"
        onPressed: AppNavigatorHelpers.toSettings()
    }
    TvButton {
        label: "Back"
        onPressed: if (page.backAction) page.backAction() // qmllint disable type
    }
}
