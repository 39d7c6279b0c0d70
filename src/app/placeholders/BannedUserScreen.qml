import QtQuick
import Tovana.Design

PlaceholderPage {
    property string banType
    property var checkAgainAction
    property var signOutAction

    title: "Account suspended"
    subtitle: "Your account has been suspended."

    TvButton {
        visible: banType === "temporary_ban"
        label: "Check Again"
        onPressed: if (checkAgainAction) checkAgainAction()
    }
    TvButton {
        label: "Sign Out"
        onPressed: if (signOutAction) signOutAction()
    }
}
