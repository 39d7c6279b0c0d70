import QtQuick
import Tovana.Design

PlaceholderPage {
    id: page

    property string banType
    property var checkAgainAction
    property var signOutAction

    title: "Account suspended"
    subtitle: "Your account has been suspended."

    TvButton {
        visible: page.banType === "temporary_ban"
        label: "Check Again"
        onPressed: if (page.checkAgainAction) page.checkAgainAction() // qmllint disable type
    }
    TvButton {
        label: "Sign Out"
        onPressed: if (page.signOutAction) page.signOutAction() // qmllint disable type
    }
}
